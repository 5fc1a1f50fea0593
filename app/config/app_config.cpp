#include "app/config/app_config.h"

#include <fmt/format.h>

namespace tv::app {
namespace {

// The page's commands travel through the framework's IPC endpoint, "ipc:" or, in web views
// without custom schemes, its http-origin form; the local-file scheme likewise. connect-src
// names only the IPC endpoint: the page fetches nothing, not even from its own origin.
constexpr std::string_view kPolicy =
    "default-src 'self' ipc: http://ipc.localhost; "
    "img-src 'self' tessaravinefile: https://tessaravinefile.localhost https: data: blob:; "
    "media-src 'self' tessaravinefile: https://tessaravinefile.localhost; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; "
    "script-src 'self'; "
    "connect-src ipc: http://ipc.localhost";

// The release manifest lies in a folder named after the id of the key that signs the releases.
constexpr std::string_view kUpdateEndpoint = "https://updates.tessaravine.org/2DBCFFBFB5997789/latest.json";
// The web site that offers the downloads, for copies that cannot update themselves.
constexpr std::string_view kDownloadHost = "tessaravine.app";

// The minisign public key of the releases (the key file's comment line and key line, together in
// Base64). Public, so it is safe to compile in; it is what stops a changed manifest or archive.
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkRCQ0ZGQkZCNTk5Nzc4OQpSV1NKZDVtMXYvKzhMZmdVeHZOeVdaNGts"
    "eG9PWlZQUExuaS82b2xqUmpHVnlXTjdyc3NoWGF4Vgo=";

}  // namespace

std::string download_page_url() {
  return fmt::format("https://{}/#download", kDownloadHost);
}

std::string_view content_security_policy() {
  return kPolicy;
}

nlohmann::ordered_json plugin_settings() {
  nlohmann::ordered_json updater = nlohmann::ordered_json::object();
  updater["endpoints"] = nlohmann::ordered_json::array({kUpdateEndpoint});
  updater["pubkey"] = kUpdatePublicKey;
  updater["requireSignedVersion"] = true;
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  settings["updater"] = std::move(updater);
  return settings;
}

}  // namespace tv::app
