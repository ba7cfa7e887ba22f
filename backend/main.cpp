// orvane-backend: the product's own backend, one process over one SQLite file.
//   orvane-backend --data DIR [--listen 127.0.0.1:8090] [--allow-origin ORIGIN]... [--public-url
//   URL]
#include <iostream>
#include <string>
#include <string_view>

#include "revoke_device_command.hpp"
#include "server.hpp"

namespace {

// Answers 2, so a wrong command line can be told from a failed start or command, which exits with
// 1.
int usage() {
  std::cerr << "usage: orvane-backend --data DIR [--listen HOST:PORT] [--allow-origin ORIGIN]... "
               "[--public-url URL]\n";
  return 2;
}

// Splits at the last colon, because an IPv6 host has colons of its own: `[::1]:8090` gives host
// `::1` and port 8090. The outputs may already be changed when it answers false, so callers should
// not use them then.
bool split_listen(std::string_view text, std::string& host, std::uint16_t& port) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = std::string(text.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  try {
    std::size_t used = 0;
    auto number = std::stoul(std::string(text.substr(colon + 1)), &used);
    // `used` must cover all the characters after the colon, so `80x` is refused. The range check
    // comes before the narrowing cast, which would turn 65536 into 0. Port 0 passes.
    if (used != text.size() - colon - 1 || number > 65535) return false;
    port = static_cast<std::uint16_t>(number);
  } catch (const std::exception&) {
    // stoul throws when there is no number or it is too large for its type.
    return false;
  }
  return !host.empty();
}

}  // namespace

int main(int argc, char** argv) {
  // The command is recognised only as the first argument and ends the process without starting a
  // server. It receives the arguments after its own name.
  if (argc > 1 && argv[1] == orvane::backend::kRevokeDeviceCommand) {
    auto done = orvane::backend::revoke_device_command(
        std::span<char* const>(argv + 2, static_cast<std::size_t>(argc - 2)));
    if (!done) {
      std::cerr << "orvane-backend: " << done.error() << "\n";
      return 1;
    }
    std::cout << *done << "\n";
    return 0;
  }
  orvane::backend::BackendConfig config;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Each option takes a value, so one in the last place has none and is a usage error.
    if (i + 1 >= argc) return usage();
    std::string_view value = argv[++i];
    if (arg == "--data") {
      config.data_dir = value;
    } else if (arg == "--listen") {
      if (!split_listen(value, config.listen_address, config.port)) return usage();
    } else if (arg == "--allow-origin") {
      // Repeats add up here, while for the other options the last value wins.
      config.allowed_origins.emplace_back(value);
    } else if (arg == "--public-url") {
      config.public_url = value;
    } else {
      return usage();
    }
  }
  if (config.data_dir.empty()) return usage();

  auto server = orvane::backend::Server::create(std::move(config));
  if (!server) {
    std::cerr << "orvane-backend: " << server.error() << "\n";
    return 1;
  }
  (*server)->stop_on_termination_signals();
  // Tests and scripts wait for this line to know the port, which may have been chosen by the
  // system.
  std::cout << "orvane-backend listening on port " << (*server)->port() << std::endl;
  (*server)->run();
  return 0;
}
