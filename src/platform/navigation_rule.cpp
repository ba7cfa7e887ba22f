/*
 * Decides by string prefixes where a navigation may go: the app's own origin is tested first, then
 * a short list of outside schemes, and whatever is left is refused.
 */
#include "platform/navigation_rule.hpp"

#include <array>

namespace orvane::platform {

bool is_app_page(std::string_view uri, std::string_view app_origin) {
  // Every string starts with an empty origin, so without the first test a URI such as "/x" would
  // count as the app's.
  if (app_origin.empty() || !uri.starts_with(app_origin)) return false;
  const std::string_view rest = uri.substr(app_origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict judge_navigation(std::string_view uri, std::string_view app_origin,
                                   bool user_gesture) {
  if (is_app_page(uri, app_origin)) return NavigationVerdict::kStay;
  constexpr std::array<std::string_view, 3> kOutsideSchemes = {"http:", "https:", "mailto:"};
  for (auto scheme : kOutsideSchemes) {
    if (uri.starts_with(scheme)) {
      return user_gesture ? NavigationVerdict::kOpenOutside : NavigationVerdict::kRefuse;
    }
  }
  return NavigationVerdict::kRefuse;
}

}  // namespace orvane::platform
