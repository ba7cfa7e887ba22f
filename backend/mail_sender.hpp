#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace orvane::backend {

struct Mail {
  std::string to;
  std::string subject;
  std::string text;
};

class MailSender {
 public:
  virtual ~MailSender() = default;
  virtual std::expected<void, std::string> send(const Mail& mail) = 0;
};

// Writes each mail as one file into a spool folder, where a mail relay (or a test) picks it up.
class SpoolMailSender final : public MailSender {
 public:
  explicit SpoolMailSender(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::expected<void, std::string> send(const Mail& mail) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace orvane::backend
