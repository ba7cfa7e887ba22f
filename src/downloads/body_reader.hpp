#pragma once

// The body of a download read in batches for the part writer. A cancel request closes the
// connection under a pending read, so a stalled server cannot hold a transfer that was asked to
// stop, and a server that sends nothing for the idle time-out ends the read as a failure.

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "downloads/download_registry.hpp"
#include "net/http_client.hpp"

namespace orvane::downloads {

// A batch is handed to the writer once it holds this much; one batch is written while the next
// is read, so the memory of a transfer stays at two batches whatever the file's size.
inline constexpr std::size_t kBatchSize = 1 << 20;

struct BodyRead {
  enum class End {
    kFull,      // the batch is full; more follows
    kEnd,       // the body ended, or ran past the size the probe announced
    kCanceled,  // a cancel request came
    kFailed,    // reading failed: `error` says why
  };
  End end = End::kFull;
  std::string error;
};

class BodyReader {
 public:
  // `received`: the bytes the part file held before this body.
  BodyReader(net::HttpResponse& response, DownloadRegistry& registry, std::string id,
             std::optional<std::uint64_t> total, std::uint64_t received,
             std::chrono::milliseconds idle_timeout, boost::asio::any_io_executor executor);
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;
  ~BodyReader();

  // Appends pieces to the batch until it is full or the body stops.
  boost::asio::awaitable<BodyRead> fill(std::string& batch);

 private:
  // Closes the response's connection from the registry or the idle timer, until it is detached.
  class Abort {
   public:
    explicit Abort(net::HttpResponse& response) : response_(&response) {}
    void fire();
    void detach();

   private:
    std::mutex lock_;
    net::HttpResponse* response_;
  };

  void arm_idle_timer();

  net::HttpResponse& response_;
  DownloadRegistry& registry_;
  std::string id_;
  std::optional<std::uint64_t> total_;
  std::uint64_t received_;
  std::chrono::milliseconds idle_timeout_;
  std::shared_ptr<Abort> abort_;
  std::shared_ptr<std::atomic<bool>> idle_fired_ = std::make_shared<std::atomic<bool>>(false);
  boost::asio::steady_timer idle_timer_;
};

}  // namespace orvane::downloads
