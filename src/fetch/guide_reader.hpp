#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/guide_programme.hpp"

namespace orvane::fetch {

inline constexpr std::string_view kGuideWebPageMessage =
    "EPG guide URL returned a web page, not an XMLTV guide. Check the XMLTV link and try again.";
inline constexpr std::string_view kGuideEmptyMessage =
    "EPG guide URL returned no programmes. Check the XMLTV link and try again.";
inline constexpr std::string_view kGuideInvalidMessage =
    "EPG guide URL returned an invalid response. Check the XMLTV link and try again.";

// Reads one guide body handed over in pieces of any size, exactly as it came from the server:
// inflated when it is gzip, decoded in the encoding it declares (else the one its answer names),
// and parsed as it comes, so that no more than an element cut short by a piece's end is held
// besides the programmes kept. It keeps the programmes that end after `now_seconds` and start
// within the next day, in document order.
class GuideReader {
 public:
  GuideReader(std::int64_t now_seconds, std::optional<std::string> content_type);
  ~GuideReader();
  GuideReader(GuideReader&&) noexcept;
  GuideReader& operator=(GuideReader&&) noexcept;

  // The next piece of the body. Fails (and stays failed) with kGuideInvalidMessage when the body
  // is gzip that does not inflate.
  std::expected<void, std::string> push(std::string_view piece);
  // The body has ended. Fails when the body is a web page, holds no programme at all, or is gzip
  // cut short.
  std::expected<void, std::string> finish();
  // The programmes kept since the last call, in document order.
  std::vector<GuideProgramme> take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::fetch
