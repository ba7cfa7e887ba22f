#pragma once

// Whether the opener may open an item: the allow and deny entries of the call's scope, each a
// JSON object of "url" (glob over the address), "path" (glob over a canonical file path, with
// "$APPDATA" for the application data folder) and "app" (the application to open it with).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/permission_authority.hpp"

namespace orvane::shell {

// An entry with "app" admits exactly that `with`; one without admits only the default handler.
bool opener_url_admitted(const CallScope& scope, std::string_view url,
                         std::optional<std::string_view> with);

// Canonicalises the path (it must exist; links and ".." resolved) and matches it; answers the
// canonical path or the refusal text.
std::expected<std::filesystem::path, std::string> opener_path_admitted(
    const CallScope& scope, std::string_view path, std::optional<std::string_view> with,
    const std::filesystem::path& app_data_folder);

// Glob over URLs: "*" matches any run of characters.
bool url_glob_matches(std::string_view pattern, std::string_view url);
// Glob over absolute paths: "*" and "?" stay inside one segment, a "**" segment matches any
// number of segments.
bool path_glob_matches(std::string_view pattern, std::string_view path);

}  // namespace orvane::shell
