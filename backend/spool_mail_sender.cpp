#include <fstream>

#include "clock.hpp"
#include "mail_sender.hpp"

namespace orvane::backend {

std::expected<void, std::string> SpoolMailSender::send(const Mail& mail) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  auto name = iso_time(std::chrono::system_clock::now()) + "-" + random_record_id();
  auto temporary = folder_ / ("." + name + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary);
    out << "To: " << mail.to << "\r\nSubject: " << mail.subject
        << "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
        << mail.text;
    if (!out.flush()) return std::unexpected("cannot write mail spool file");
  }
  // A reader never sees half a mail: the file appears under its name only when complete.
  std::filesystem::rename(temporary, folder_ / (name + ".eml"), ec);
  if (ec) return std::unexpected("cannot spool mail: " + ec.message());
  return {};
}

}  // namespace orvane::backend
