#pragma once

#include <string_view>

namespace orvane::platform {

// Whether the URI is a page of the app's origin ("orvane://localhost", or the development
// server's "http://localhost:1420"): that origin exactly, then nothing or a path, query or
// fragment. URIs come as the web view normalised them (scheme and host in lower case).
bool is_app_page(std::string_view uri, std::string_view app_origin);

enum class NavigationVerdict {
  kStay,         // the app's own page: load it
  kOpenOutside,  // a link for the desktop's opener; the view stays where it is
  kRefuse,
};

// The main view stays on the app's origin. A link the user followed to a web or mail address
// goes to the desktop's opener; anything else (a script leaving the app, a dropped file, another
// scheme) is refused.
NavigationVerdict judge_navigation(std::string_view uri, std::string_view app_origin,
                                   bool user_gesture);

}  // namespace orvane::platform
