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
// A release sets it, the key and the download host as build options (app/CMakeLists.txt).
constexpr std::string_view kUpdateEndpoint = TESSARAVINE_UPDATE_ENDPOINT;
// The web site that offers the downloads, for copies that cannot update themselves.
constexpr std::string_view kDownloadHost = TESSARAVINE_DOWNLOAD_HOST;

// The minisign public key of the releases (the key file's comment line and key line, together in
// Base64). Public, so it is safe to compile in; it is what stops a changed manifest or archive.
constexpr std::string_view kUpdatePublicKey = TESSARAVINE_UPDATE_PUBKEY;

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
