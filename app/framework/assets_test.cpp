/*
 * Checks the page server against a small in-memory table: how request paths become keys, which
 * fallback answers, how the policy gains script sources, and how media types are chosen. Most
 * tests loop over pairs of input and expected output, so a new case is usually one more line in a
 * table.
 */
#include "app/framework/assets.h"

#include <gtest/gtest.h>

#include <map>

namespace tvfw {
namespace {

class MapAssets final : public Assets {
 public:
  explicit MapAssets(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
  std::optional<std::string> get(std::string_view key) const override {
    const auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> csp_hashes(std::string_view key) const override {
    if (key == "/index.html") return {"'sha256-a'", "'sha256-b'"};
    return {};
  }

 private:
  // The transparent comparator std::less<> lets find() take a string_view without building a
  // string first.
  std::map<std::string, std::string, std::less<>> files_;
};

TEST(Assets, TurnsRequestPathsIntoKeys) {
  // Covers the empty path, the single trailing slash and the escapes. A cut-off or non-hexadecimal
  // escape ("/a%2", "/a%zz") is expected to stay as written.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/a.js", "/assets/a.js"},
      {"/assets/", "/assets"},
      {"/a%20b.css", "/a b.css"},
      {"/a%2", "/a%2"},
      {"/a%zz", "/a%zz"},
      {"/%41", "/A"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key_for_path(path), key) << path;
}

TEST(Assets, ServesWithTheFallbacksInOrder) {
  const MapAssets assets({{"/index.html", "<p>page"},
                          {"/about.html", "<p>about"},
                          {"/docs/index.html", "<p>docs"},
                          {"/assets/main.js", "js"},
                          {"/assets/Font.WOFF2", "font"}});
  // Keys are case-sensitive, so "/assets/MAIN.js" misses the script and ends at the start page,
  // just as a missing image does. "/docs/" and "/docs" share one key and so one answer.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "/index.html"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/assets/main.js", "/assets/main.js"},
      {"/assets/MAIN.js", "/index.html"},
      {"/missing/file.png", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    const auto served = serve_asset(assets, path, "script-src 'self'");
    // Must be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->key, key) << path;
  }
  // With an empty table even the last fallback misses, which is the one way to get no answer.
  EXPECT_FALSE(serve_asset(MapAssets({}), "/", "").has_value());
}

TEST(Assets, HtmlPagesCarryThePolicyWithTheirHashes) {
  const MapAssets assets({{"/index.html", "<p>"}, {"/assets/main.js", "js"}, {"/other.html", "<p>"}});
  const std::string policy = "default-src 'self'; script-src 'self'; style-src 'self'";
  const auto page = serve_asset(assets, "/", policy);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->media_type, "text/html");
  EXPECT_EQ(page->csp, "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self'");
  const auto other = serve_asset(assets, "/other.html", policy);
  // This page has no hashes, so its policy must come back character for character.
  EXPECT_EQ(other->csp, policy);
  const auto script = serve_asset(assets, "/assets/main.js", policy);
  EXPECT_EQ(script->media_type, "text/javascript");
  EXPECT_EQ(script->body, "js");
  EXPECT_FALSE(script->csp.has_value());
}

TEST(Assets, AddsSourcesOnlyToTheScriptDirective) {
  const std::vector<std::string> hashes = {"'h1'"};
  // The second case checks that the blank before ";" stays behind the added source. The third has
  // a longer directive name that must be passed over and a script-src without any value; the last
  // has no script-src, and none is created.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"script-src 'self'", "script-src 'self' 'h1'"},
      {"default-src 'self'; script-src 'self' ; img-src data:",
       "default-src 'self'; script-src 'self' 'h1' ; img-src data:"},
      {"script-src-elem 'self'; script-src", "script-src-elem 'self'; script-src 'h1'"},
      {"default-src 'self'", "default-src 'self'"},
  };
  for (const auto& [policy, expected] : cases) EXPECT_EQ(policy_with_script_sources(policy, hashes), expected);
}

TEST(Assets, NamesMediaTypes) {
  // "/a/b.JS" shows that extensions ignore case, unlike keys; the two font names show that ".woff"
  // and ".woff2" are kept apart.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/a/b.JS", "text/javascript"},
      {"/x.css", "text/css"},
      {"/f.woff2", "font/woff2"},
      {"/f.woff", "font/woff"},
      {"/i.svg", "image/svg+xml"},
      {"/blob", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(media_type_for(name), type) << name;
  EXPECT_EQ(content_type_header("text/javascript"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_header("font/woff2"), "font/woff2");
}

}  // namespace
}  // namespace tvfw
