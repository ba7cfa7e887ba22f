/*
 * Finds out whether a URL can be downloaded, how large the file is and whether it can be fetched
 * in ranges. probe_download follows a chain of HEAD requests and, if that does not settle the
 * matter, a second chain of one-byte GETs; evaluate_probe_response turns the final headers of
 * either into the result. An unsuitable URL is a result with a reason, whereas a failed request, a
 * cancel or a refused redirect is an error. With a watch, the requests can be canceled through its
 * registry.
 */
#include "downloads/download_probe.hpp"

#include <boost/beast/http/field.hpp>

#include "fetch/status_reason.hpp"
#include "net/code_points.hpp"

namespace orvane::downloads {

namespace http = boost::beast::http;
using boost::asio::awaitable;

namespace {

// The page shows the probe's reason as it is: it says why in the user's words, not the check's.
std::string refusal_reason(std::string_view check_error) {
  // Kept when the check's text matches none of the constants below, so a new refusal text needs
  // its own branch to be told apart.
  std::string_view why = "the address is not a web address";
  if (check_error == net::kTargetSchemeRefused) {
    why = "only http and https addresses can be downloaded";
  } else if (check_error == net::kTargetUnresolved) {
    why = "its server could not be found";
  } else if (check_error == net::kTargetBlockedNetwork || check_error == net::kTargetHostRefused) {
    why =
        "its server is on a private or local network, and downloads come only from servers on "
        "the internet";
  }
  return std::string(kDownloadUrlNotAllowed) + ": " + std::string(why);
}

std::optional<std::string> readable_text(const http::fields& headers, http::field name) {
  auto value = readable_header(headers, name);
  if (!value) return std::nullopt;
  return std::string(*value);
}

DownloadProbeResult unsupported(std::string reason) {
  DownloadProbeResult result;
  result.reason = std::move(reason);
  return result;
}

// Also a signal: probe_download compares a HEAD result's reason with this text to decide whether
// to go on to GET.
constexpr std::string_view kMissingContentLength = "Missing content length";
constexpr std::string_view kProbeFailed = "Failed to probe download URL: ";
constexpr std::string_view kProbeRange = "bytes=0-0";

awaitable<std::expected<net::HttpResponse, net::HttpError>> send_probe(
    const DownloadClient& client, http::verb method, std::string url,
    std::optional<std::string> range, const CancelWatch* watch) {
  // Without a watch the request goes straight to the client and cannot be canceled from here.
  if (watch == nullptr) co_return co_await client.send(method, std::move(url), std::move(range));
  co_return co_await send_watched(client, method, std::move(url), std::move(range), std::nullopt,
                                  *watch, std::nullopt);
}

bool canceled(const CancelWatch* watch) {
  return watch != nullptr && watch->registry.is_cancel_requested(watch->id);
}

}  // namespace

// Absent and unreadable look the same to callers. One byte outside tab and printable ASCII, such
// as any byte of a UTF-8 "é", rejects the whole value. The view points into the headers, so it
// must not outlive them; readable_text makes a copy for the result.
std::optional<std::string_view> readable_header(const http::fields& headers, http::field name) {
  auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  std::string_view value = found->value();
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  return value;
}

// Accepts one leading plus sign and then digits alone: "+5" gives 5, while "", "+", "-1" and "*"
// give nothing.
std::optional<std::uint64_t> parse_u64_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. For 18446744073709551616 the value is
    // 1844674407370955161 when the last digit 6 arrives; the limit is then 1844674407370955160, so
    // it is refused. A last digit of 5 raises the limit by one and the maximum passes.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

DownloadProbeResult evaluate_probe_response(std::string_view url, unsigned status,
                                            const http::fields& headers) {
  DownloadProbeResult result;
  result.content_type = readable_text(headers, http::field::content_type);

  std::optional<std::uint64_t> range_total;
  if (auto range = readable_header(headers, http::field::content_range)) {
    // The total follows the last slash: "bytes 0-0/5000" gives 5000. An unknown total, written
    // "*", fails to parse and leaves this empty.
    const auto slash = range->rfind('/');
    range_total =
        parse_u64_decimal(slash == std::string_view::npos ? *range : range->substr(slash + 1));
  }
  std::optional<std::uint64_t> length;
  if (auto text = readable_header(headers, http::field::content_length)) {
    length = parse_u64_decimal(*text);
  }

  // A readable Accept-Ranges header outranks the status, so "none" means no ranges even on a 206.
  // The status decides when the header is absent or unreadable.
  if (auto accept = readable_header(headers, http::field::accept_ranges)) {
    result.accepts_ranges = net::ascii_lowercase(*accept) == "bytes";
  } else {
    result.accepts_ranges = status == 206;
  }
  result.etag = readable_text(headers, http::field::etag);
  result.last_modified = readable_text(headers, http::field::last_modified);

  // Either sign is enough, the URL or the content type, as a playlist may be served from a URL
  // without the extension.
  const bool playlist =
      net::ascii_lowercase(url).find(".m3u8") != std::string::npos ||
      (result.content_type &&
       net::ascii_lowercase(*result.content_type).find("mpegurl") != std::string::npos);
  // On a 206, Content-Length counts just the part sent: 1 for a one-byte answer from a file of
  // 5000, where the range total says 5000. On other statuses Content-Length comes first. The
  // second source serves when the first gave no number.
  const auto& preferred = status == 206 ? range_total : length;
  const auto& other = status == 206 ? length : range_total;
  result.content_length = preferred ? preferred : other;

  // Tested before the length, because a playlist with a valid length is still refused. A length of
  // 0 is treated like a missing one.
  if (playlist) {
    result.reason = "HLS playlist URLs are not downloadable";
  } else if (result.content_length.value_or(0) > 0) {
    result.supported = true;
  } else {
    result.reason = std::string(kMissingContentLength);
  }
  return result;
}

awaitable<std::expected<DownloadProbeResult, std::string>> probe_download(
    std::string url, DownloadNetwork network, const CancelWatch* watch) {
  // build_download_client repeats this check but replaces its error with a fixed text; checking
  // here first keeps the error for refusal_reason.
  auto checked = co_await network.check_target(url);
  if (!checked) co_return unsupported(refusal_reason(checked.error()));

  // HEAD first: most servers tell everything there without sending a byte of the body.
  std::string current = url;
  for (int request = 0; request < kRequestsPerChain; ++request) {
    auto client = co_await build_download_client(current, kProbeTimeout, network);
    if (!client) co_return std::unexpected(std::move(client.error()));
    auto response = co_await send_probe(*client, http::verb::head, current, std::nullopt, watch);
    // A cancel has to end the probe here, since other HEAD failures fall through to GET and would
    // start a new request.
    if (!response && canceled(watch)) {
      co_return std::unexpected(std::string(kProbeFailed) + "canceled");
    }
    if (!response) break;
    const unsigned status = response->status();
    if (status >= 300 && status <= 399) {
      auto next = co_await redirect_location(response->headers(), current, network);
      if (!next) co_return std::unexpected(std::move(next.error()));
      current = std::move(*next);
      continue;
    }
    if (status >= 200 && status <= 299) {
      auto result = evaluate_probe_response(current, status, response->headers());
      // A size or a playlist verdict is final. A missing length is not, because the range answer
      // may still supply it.
      if (result.supported || result.reason != kMissingContentLength) co_return result;
    }
    break;
  }

  // Then one byte by GET, from the probed URL again: the answer to a range request names the
  // whole size even where HEAD is refused or says nothing.
  current = url;
  // Stays empty if all nine requests of the chain are answered by redirects, which is how the
  // loop's end is told from an answer. The HEAD chain in that case moves on to GET.
  std::optional<net::HttpResponse> answer;
  for (int request = 0; request < kRequestsPerChain; ++request) {
    auto client = co_await build_download_client(current, kProbeTimeout, network);
    if (!client) co_return std::unexpected(std::move(client.error()));
    auto response =
        co_await send_probe(*client, http::verb::get, current, std::string(kProbeRange), watch);
    // No further method is left to try, so a failure here, a cancel included, ends the probe as an
    // error.
    if (!response) {
      co_return std::unexpected(std::string(kProbeFailed) + response.error().message);
    }
    const unsigned status = response->status();
    if (status >= 300 && status <= 399) {
      auto next = co_await redirect_location(response->headers(), current, network);
      if (!next) co_return std::unexpected(std::move(next.error()));
      current = std::move(*next);
      continue;
    }
    answer.emplace(std::move(*response));
    break;
  }
  if (!answer) co_return std::unexpected(std::string("too many redirects"));
  const unsigned status = answer->status();
  if (status >= 200 && status <= 299) {
    // By now current is the last URL of the redirects, so the playlist test looks at that one and
    // not at the URL first given.
    co_return evaluate_probe_response(current, status, answer->headers());
  }
  co_return unsupported("HTTP " + fetch::status_with_reason(status));
}

}  // namespace orvane::downloads
