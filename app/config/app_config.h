#pragma once
// The built-in configuration: what the window framework needs to know of the application,
// compiled into the program. Nothing here is read from a file, and nothing changes at run time;
// the user's settings live in settings.json and are a different thing.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tv::app {

// The values that the program shows and records wherever it names itself.
inline constexpr std::string_view kProductName = "Tessaravine";
inline constexpr std::string_view kVersion = "1.0.1";
// Reverse DNS; names the web view's data folders.
inline constexpr std::string_view kIdentifier = "org.tessaravine.Tessaravine";
inline constexpr std::string_view kDescription = "Tessaravine, a markdown viewer and editor with live preview";
inline constexpr std::string_view kPackageName = "tessaravine-app";
inline constexpr std::string_view kAuthors = "The Tessaravine developers";
// The label of the one window whose page may use the granted framework commands.
inline constexpr std::string_view kMainWindowLabel = "main";

// The policy under which the page runs, as every HTML page is served with it; the page server
// adds the script hashes of the asset table to its script-src.
[[nodiscard]] std::string_view content_security_policy();

// The download page of the product's web site, where a copy that cannot install updates itself
// sends its users: "https://{host}/#download".
[[nodiscard]] std::string download_page_url();

// The settings of the framework's plugins by plugin name: only the updater has any.
[[nodiscard]] nlohmann::ordered_json plugin_settings();

}  // namespace tv::app
