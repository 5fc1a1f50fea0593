/*
 * Answers page requests from the application's table of files. A request path becomes a table key,
 * a short list of fallback keys is tried in order, and the first hit supplies the body, the media
 * type and, for HTML, a content policy extended with that page's script sources. Nothing is kept
 * between calls; the table is only read.
 */
#include "app/framework/assets.h"

#include <array>
#include <utility>

#include "core/base/ascii.h"
#include "core/base/url.h"

namespace tvfw {

namespace {

// Extensions in lower case. Scripts need a JavaScript type: the page loads them as modules.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> media_types{{
    {".html", "text/html"},  {".htm", "text/html"},         {".js", "text/javascript"},    {".mjs", "text/javascript"},
    {".css", "text/css"},    {".json", "application/json"}, {".map", "application/json"},  {".svg", "image/svg+xml"},
    {".png", "image/png"},   {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
    {".webp", "image/webp"}, {".ico", "image/x-icon"},      {".woff", "font/woff"},        {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},    {".otf", "font/otf"},          {".wasm", "application/wasm"}, {".txt", "text/plain"},
    {".wav", "audio/wav"},   {".mp3", "audio/mpeg"},
}};

}  // namespace

// The trailing slash goes before decoding and the leading one after it, so "/a%2F" keeps its
// decoded slash and becomes "/a/", while "%2Fa" becomes "/a".
std::string asset_key_for_path(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = tv::percent_decode(path);
  std::string_view rest = decoded;
  if (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return "/index.html";
  return "/" + std::string(rest);
}

// The extensions include their dot, so ".js" does not match a name ending in ".mjs" and the order
// of the table does not matter. The returned view points at static text and stays valid.
std::string_view media_type_for(std::string_view name) {
  for (const auto& [extension, type] : media_types) {
    if (tv::ends_with_ignore_ascii_case(name, extension)) return type;
  }
  return "application/octet-stream";
}

std::string content_type_header(std::string_view media_type) {
  std::string header(media_type);
  if (media_type.starts_with("text/") || media_type == "application/json" || media_type == "image/svg+xml") {
    header.append("; charset=utf-8");
  }
  return header;
}

std::string policy_with_script_sources(std::string_view policy, const std::vector<std::string>& sources) {
  if (sources.empty()) return std::string(policy);
  std::string out;
  bool found = false;
  std::string_view rest = policy;
  bool first = true;
  while (true) {
    const auto semicolon = rest.find(';');
    const std::string_view directive = rest.substr(0, semicolon);
    if (!first) out.push_back(';');
    first = false;
    out.append(directive);
    const std::string_view trimmed = tv::trim_ascii_blanks(directive);
    // The name must stand alone or be followed by a blank; a bare prefix test would also accept
    // "script-src-elem". Only the first match is extended, as browsers ignore a repeated
    // directive.
    const bool is_script_src = !found && (trimmed == "script-src" || trimmed.starts_with("script-src ") ||
                                          trimmed.starts_with("script-src\t"));
    if (is_script_src) {
      found = true;
      // Keep whatever blank followed the directive's text before the next ';'.
      const std::size_t keep = directive.find_last_not_of(" \t");
      // For " script-src 'self' " the size is 19 and keep is 17, so one character is cut, the
      // sources are added, and the blank is put back after them. keep is always a valid index
      // here, because the directive holds at least its name.
      out.resize(out.size() - (directive.size() - keep - 1));
      for (const std::string& source : sources) {
        out.push_back(' ');
        out.append(source);
      }
      out.append(directive.substr(keep + 1));
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return out;
}

std::optional<ServedAsset> serve_asset(const Assets& assets, std::string_view path, std::string_view policy) {
  const std::string key = asset_key_for_path(path);
  // The last entry lets an unknown path such as "/missing/file.png" receive the start page instead
  // of an error.
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    auto body = assets.get(candidate);
    if (!body) continue;
    ServedAsset served{candidate, std::move(*body), std::string(media_type_for(candidate)), std::nullopt};
    if (tv::ends_with_ignore_ascii_case(candidate, ".html")) {
      // Hashes are looked up by the key that was hit, not the one requested, so a fallback page
      // carries its own.
      served.csp = policy_with_script_sources(policy, assets.csp_hashes(candidate));
    }
    return served;
  }
  return std::nullopt;
}

}  // namespace tvfw
