#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "backend.hpp"
#include "router.hpp"

namespace orvane::backend {

// The SQLite file inside a data folder.
std::filesystem::path database_path(const std::filesystem::path& data_dir);

// The backend's HTTP server: one SQLite file and one listening socket, served by one thread.
class Server {
 public:
  // Opens (or creates) the data folder, its database and its secret, and binds the address.
  static std::expected<std::unique_ptr<Server>, std::string> create(BackendConfig config);

  Server(std::unique_ptr<Backend> backend, boost::asio::ip::tcp::acceptor acceptor,
         std::unique_ptr<boost::asio::io_context> io);
  ~Server();

  std::uint16_t port() const { return port_; }
  // Extra routes (device registration, watch history, ...) are added before run().
  Router& router() { return router_; }
  Backend& backend() { return *backend_; }

  // Serves until stop(); blocks the calling thread.
  void run();
  // Safe from any thread.
  void stop();
  // Stops the server when the process receives SIGINT or SIGTERM (for the program, not tests).
  void stop_on_termination_signals();

 private:
  std::unique_ptr<boost::asio::io_context> io_;
  std::unique_ptr<Backend> backend_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::unique_ptr<boost::asio::signal_set> signals_;
  Router router_;
  std::uint16_t port_ = 0;
};

}  // namespace orvane::backend
