/*
 * Keeps the running ids, their output names and the cancel requests in step under one mutex.
 * reserve_download enters a transfer and hands out its reservation; Locked::release takes it out
 * inside a section that already holds the lock, and the destructor takes the lock itself. The
 * mutex is not recursive and abort callbacks run while it is held, so a callback must not call
 * back into the registry, nor may an unreleased reservation be destroyed inside a locked section.
 */
#include "downloads/download_registry.hpp"

namespace orvane::downloads {

// Clearing the source's pointer leaves one owner, so the moved-from object releases nothing.
DownloadReservation::DownloadReservation(DownloadReservation&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)),
      id_(std::move(other.id_)),
      output_name_(std::move(other.output_name_)) {}

DownloadReservation::~DownloadReservation() {
  if (registry_ != nullptr) registry_->release_download(*this);
}

void DownloadRegistry::Locked::release(DownloadReservation& reservation) {
  // Only once: a later reservation of the same id must not lose its place to this one.
  if (reservation.registry_ == nullptr) return;
  registry_->active_ids_.erase(reservation.id_);
  registry_->active_outputs_.erase(reservation.output_name_);
  registry_->cancel_requests_.erase(reservation.id_);
  reservation.registry_ = nullptr;
}

void DownloadRegistry::Locked::request_cancel(const std::string& id) {
  // Recorded before the abort runs, so that the transfer finds the request when its read ends.
  registry_->cancel_requests_.insert(id);
  if (auto abort = registry_->aborts_.find(id); abort != registry_->aborts_.end()) abort->second();
}

std::optional<DownloadCatalogEntry> DownloadRegistry::Locked::take_unsaved(const std::string& id) {
  auto found = registry_->unsaved_.find(id);
  if (found == registry_->unsaved_.end()) return std::nullopt;
  DownloadCatalogEntry entry = std::move(found->second);
  registry_->unsaved_.erase(found);
  return entry;
}

// Every refusal comes before the first insert, so a failed call leaves the sets unchanged.
std::expected<DownloadReservation, std::string> DownloadRegistry::reserve_download(
    const std::string& id, const std::string& output_name) {
  std::lock_guard guard(lock_);
  if (clearing_) return std::unexpected(std::string("Downloads are being cleared"));
  if (active_ids_.contains(id)) return std::unexpected("Download already active: " + id);
  if (active_outputs_.contains(output_name)) {
    return std::unexpected("Download output already active: " + output_name);
  }
  active_ids_.insert(id);
  active_outputs_.insert(output_name);
  // A request left from an earlier run would stop the new transfer at once.
  cancel_requests_.erase(id);
  unsaved_.erase(id);
  return DownloadReservation(*this, id, output_name);
}

void DownloadRegistry::release_download(DownloadReservation& reservation) {
  lock().release(reservation);
}

void DownloadRegistry::set_abort(const std::string& id, std::function<void()> abort) {
  std::lock_guard guard(lock_);
  // Covers a cancel that came before there was an abort to run. The call precedes the move below,
  // which gives the callback away.
  if (cancel_requests_.contains(id)) abort();
  aborts_.insert_or_assign(id, std::move(abort));
}

// Waits for the lock, so once this returns the callback is not running and what it refers to can
// go.
void DownloadRegistry::clear_abort(const std::string& id) {
  std::lock_guard guard(lock_);
  aborts_.erase(id);
}

bool DownloadRegistry::is_cancel_requested(const std::string& id) {
  return lock().is_cancel_requested(id);
}

bool DownloadRegistry::any_active() { return lock().any_active(); }

// Asks the transfers to stop but does not wait for them; any_active tells when the last is
// released. New reservations are refused until end_clear.
std::expected<void, std::string> DownloadRegistry::begin_clear() {
  std::lock_guard guard(lock_);
  if (clearing_) return std::unexpected(std::string("Downloads are already being cleared"));
  clearing_ = true;
  cancel_requests_.insert(active_ids_.begin(), active_ids_.end());
  for (const auto& [id, abort] : aborts_) abort();
  return {};
}

void DownloadRegistry::end_clear() {
  std::lock_guard guard(lock_);
  clearing_ = false;
}

DownloadRegistry& download_registry(shell::App& app) {
  if (DownloadRegistry* registry = app.try_state<DownloadRegistry>()) return *registry;
  app.manage<DownloadRegistry>();
  return app.state<DownloadRegistry>();
}

}  // namespace orvane::downloads
