#pragma once
// The page's files as the application hands them to the framework, and the page server that
// answers the asset scheme from them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvfw {

// The application's table of page files. Keys carry one leading "/" ("/index.html").
class Assets {
 public:
  virtual ~Assets() = default;
  // The file's bytes, or nothing when the table has no such key.
  [[nodiscard]] virtual std::optional<std::string> get(std::string_view key) const = 0;
  // The sources to add to the policy's script-src when the HTML page `key` is served.
  [[nodiscard]] virtual std::vector<std::string> csp_hashes(std::string_view key) const = 0;
  // Called once when the application is built.
  virtual void setup() {}
};

// One answer of the page server.
struct ServedAsset {
  std::string key;  // the key that was served, after the fallbacks
  std::string body;
  std::string media_type;          // without parameters ("text/html")
  std::optional<std::string> csp;  // for HTML pages only
};

// The key for a request path: one trailing "/" removed, percent-escapes decoded, "index.html"
// for an empty path, with one leading "/".
[[nodiscard]] std::string asset_key_for_path(std::string_view path);

// Serves a request path: the key, the key with ".html", the key's "/index.html", then
// "/index.html"; the first hit is the answer. HTML pages carry `policy` with the table's hashes
// added to script-src. Nothing when even "/index.html" is missing.
[[nodiscard]] std::optional<ServedAsset> serve_asset(const Assets& assets, std::string_view path,
                                                     std::string_view policy);

// `policy` with `sources` appended to its script-src directive (unchanged when it has none).
[[nodiscard]] std::string policy_with_script_sources(std::string_view policy, const std::vector<std::string>& sources);

// The media type for a file name, by its extension; "application/octet-stream" when unknown.
[[nodiscard]] std::string_view media_type_for(std::string_view name);

// The Content-Type header value: text types carry "; charset=utf-8".
[[nodiscard]] std::string content_type_header(std::string_view media_type);

}  // namespace tvfw
