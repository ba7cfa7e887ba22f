#pragma once

// The one registry of the process: which downloads run, which were asked to stop, whether the
// downloads are being cleared. Its lock also serialises every read-modify-write of the catalog
// file, so transfers, commands and a clear never interleave their catalog updates. It is a plain
// lock: a failed section leaves the sets as they were, and later callers go on using them.

#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "downloads/download_records.hpp"
#include "shell_base/app.hpp"

namespace orvane::downloads {

class DownloadRegistry;

// The id and output name of one running transfer. Released when the transfer ends, by whatever
// path, once: the transfer's last catalog write releases it under the lock of that write, and
// the destructor covers every other way out.
class DownloadReservation {
 public:
  DownloadReservation(DownloadReservation&& other) noexcept;
  DownloadReservation& operator=(DownloadReservation&&) = delete;
  DownloadReservation(const DownloadReservation&) = delete;
  ~DownloadReservation();

  const std::string& id() const { return id_; }
  const std::string& output_name() const { return output_name_; }

 private:
  friend class DownloadRegistry;
  DownloadReservation(DownloadRegistry& registry, std::string id, std::string output_name)
      : registry_(&registry), id_(std::move(id)), output_name_(std::move(output_name)) {}

  DownloadRegistry* registry_;
  std::string id_;
  std::string output_name_;
};

class DownloadRegistry {
 public:
  // The registry's sets while its lock is held.
  class Locked {
   public:
    bool is_active(const std::string& id) const { return registry_->active_ids_.contains(id); }
    bool any_active() const { return !registry_->active_ids_.empty(); }
    bool is_cancel_requested(const std::string& id) const {
      return registry_->cancel_requests_.contains(id);
    }
    // Also stops the transfer's pending read, when it has one, so that a stalled server cannot
    // keep it waiting.
    void request_cancel(const std::string& id);
    // Takes the reservation's id, output name and cancel request out of the sets.
    void release(DownloadReservation& reservation);
    // A transfer's last record that the catalog could not take (a full disk, say), kept for the
    // next write that can put it right. A new start of the id drops it.
    void keep_unsaved(const DownloadCatalogEntry& entry) {
      registry_->unsaved_.insert_or_assign(entry.id, entry);
    }
    std::optional<DownloadCatalogEntry> take_unsaved(const std::string& id);

   private:
    friend class DownloadRegistry;
    explicit Locked(DownloadRegistry& registry) : registry_(&registry), lock_(registry.lock_) {}
    DownloadRegistry* registry_;
    std::unique_lock<std::mutex> lock_;
  };

  Locked lock() { return Locked(*this); }

  // "Downloads are being cleared", "Download already active: {id}" or "Download output already
  // active: {output name}". A cancel request left over for the id is dropped.
  std::expected<DownloadReservation, std::string> reserve_download(const std::string& id,
                                                                   const std::string& output_name);
  void release_download(DownloadReservation& reservation);
  // What stops the running transfer's pending read; run at once when a cancel request is already
  // there. Cleared again before whatever it stops goes away.
  void set_abort(const std::string& id, std::function<void()> abort);
  void clear_abort(const std::string& id);
  bool is_cancel_requested(const std::string& id);
  bool any_active();

  // "Downloads are already being cleared"; otherwise every running transfer is asked to stop.
  std::expected<void, std::string> begin_clear();
  void end_clear();

 private:
  std::mutex lock_;
  bool clearing_ = false;
  std::set<std::string> active_ids_;
  std::set<std::string> active_outputs_;
  std::set<std::string> cancel_requests_;
  std::map<std::string, std::function<void()>> aborts_;
  std::map<std::string, DownloadCatalogEntry> unsaved_;
};

// The registry of the application, made on first use.
DownloadRegistry& download_registry(shell::App& app);

}  // namespace orvane::downloads
