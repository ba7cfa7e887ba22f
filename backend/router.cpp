/*
 * Finds the handler for a request by comparing path segments, and gives handlers helpers to read a
 * JSON body and cut an answer down to chosen keys. Patterns and request paths are split by the
 * same function, so slashes count alike on both sides. Routes are tried in the order they were
 * added and the first match wins.
 */
#include "router.hpp"

#include "query_string.hpp"

namespace orvane::backend {
namespace {

// Empty segments vanish: "/api//x/" gives "api" and "x", just like "/api/x".
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    auto slash = path.find('/');
    out.emplace_back(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
  }
  return out;
}

}  // namespace

void Router::add(http::verb method, std::string_view pattern, Handler handler) {
  routes_.push_back(Route{method, split_path(pattern), std::move(handler)});
}

const Handler* Router::match(http::verb method, std::string_view path, PathParams& params) const {
  auto segments = split_path(path);
  for (const Route& route : routes_) {
    if (route.method != method || route.segments.size() != segments.size()) continue;
    // Values gather here first, so a route that fails halfway leaves the caller's `params`
    // untouched.
    PathParams found;
    bool matched = true;
    for (std::size_t i = 0; i < segments.size() && matched; ++i) {
      if (!route.segments[i].empty() && route.segments[i].front() == ':') {
        // Decoding comes after splitting, so an encoded slash stays inside its parameter. An
        // undecodable or empty value fails this route only, and the search goes on.
        auto decoded = percent_decode(segments[i], false);
        if (!decoded || decoded->empty())
          matched = false;
        else
          found.push_back(std::move(*decoded));
      } else {
        matched = route.segments[i] == segments[i];
      }
    }
    if (matched) {
      params = std::move(found);
      return &route.handler;
    }
  }
  return nullptr;
}

std::expected<nlohmann::json, ApiError> json_body(const RequestContext& ctx) {
  const auto& body = ctx.request.body();
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return nlohmann::json::object();
  // With exceptions turned off, bad JSON comes back as a discarded value.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::unexpected(bad_body());
  return parsed;
}

void apply_fields(const RequestContext& ctx, nlohmann::json& value) {
  auto it = ctx.query.find("fields");
  if (it == ctx.query.end() || it->second.empty() || !value.is_object()) return;
  nlohmann::json kept = nlohmann::json::object();
  std::string_view list = it->second;
  while (true) {
    auto comma = list.find(',');
    std::string name(list.substr(0, comma));
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // A "*" at any place in the list, as in "id,*", leaves the value whole because nothing has
    // been replaced yet.
    if (name == "*") return;
    if (auto found = value.find(name); found != value.end()) kept[name] = *found;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  value = std::move(kept);
}

}  // namespace orvane::backend
