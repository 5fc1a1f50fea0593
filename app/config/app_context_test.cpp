/*
 * Runs the real context over a small packed fixture page and checks it from the framework's side.
 * The first tests read the context's fields, its icon and its command grants. The page server
 * tests then send paths through the framework's serving function and compare key, media type, body
 * and policy with what the asset table itself gives. The last one damages a copy of the table to
 * see the fallback at work.
 */
#include "app/config/app_context.h"

#include <algorithm>
#include <array>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/config/app_config.h"

namespace tv::app {
// No included header declares this function, so the name and namespace here must match its
// definition for the test to link.
const AssetTableData& fixture_asset_data();
}

namespace {

using ::testing::HasSubstr;
using tv::app::AssetTable;
using tv::app::framework_assets;
using tv::app::generated_context;

// An ASSERT returns without a value, so it cannot stand in a function that returns a context;
// EXPECT reports the error instead.
tvfw::AppContext fixture_context() {
  auto context = generated_context(framework_assets(AssetTable(tv::app::fixture_asset_data())));
  EXPECT_TRUE(context) << context.error();
  return std::move(*context);
}

TEST(AppContext, HoldsTheBuiltInConfiguration) {
  const auto context = fixture_context();
  EXPECT_EQ(context.product_name, "Tessaravine");
  EXPECT_EQ(context.version, "1.0.1");
  EXPECT_EQ(context.identifier, "org.tessaravine.Tessaravine");
  EXPECT_EQ(context.csp, tv::app::content_security_policy());
  EXPECT_EQ(context.plugin_config, tv::app::plugin_settings());
  EXPECT_EQ(context.package.name, "Tessaravine");
  EXPECT_EQ(context.package.version, "1.0.1");
  EXPECT_EQ(context.package.description, "Tessaravine, a markdown viewer and editor with live preview");
  EXPECT_EQ(context.package.package_name, "tessaravine-app");
  EXPECT_FALSE(context.package.authors.empty());
  // The page is served from the asset origin, and only the main window's page is heard.
  EXPECT_EQ(context.asset_origin(), "tessaravine://localhost");
  EXPECT_EQ(context.ipc_window, "main");
  ASSERT_TRUE(context.assets);
  // A look-up through the context shows that the adapter reaches the table, beyond the pointer
  // being set.
  EXPECT_TRUE(context.assets->get("/index.html"));
}

TEST(AppContext, CarriesTheWindowIconAsRgba) {
  const auto context = fixture_context();
  ASSERT_TRUE(context.icon);
  EXPECT_EQ(context.icon->width, 512);
  EXPECT_EQ(context.icon->height, 512);
  // 512 × 512 pixels of four bytes each.
  ASSERT_EQ(context.icon->rgba.size(), 1'048'576u);
  // Pixels lie row by row and alpha is the fourth byte of each, so (256, 256) is read at (256 *
  // 512 + 256) * 4 + 3 = 525315.
  const auto alpha = [&](std::size_t x, std::size_t y) { return context.icon->rgba[(y * 512 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0) << "the corners are transparent";
  EXPECT_EQ(alpha(256, 256), 255) << "the middle is opaque";
}

TEST(AppContext, GrantsOnlyTheDragCommandsToTheMainWindow) {
  const auto context = fixture_context();
  // The refused rows cover both halves of a grant: a granted command from another window, where
  // "main2" shows that a label must match whole and not by prefix, and commands without a grant
  // from the main window itself.
  const struct {
    const char* command;
    const char* window;
    bool admitted;
  } cases[] = {
      {"plugin:window|start_dragging", "main", true},
      {"plugin:window|internal_toggle_maximize", "main", true},
      {"plugin:window|start_dragging", "other", false},
      {"plugin:window|start_dragging", "main2", false},
      {"plugin:window|internal_toggle_maximize", "", false},
      {"plugin:window|close", "main", false},
      {"plugin:clipboard|read_text", "main", false},
      {"plugin:opener|open_url", "main", false},
      {"plugin:dialog|open", "main", false},
      {"plugin:updater|check", "main", false},
  };
  for (const auto& c : cases) {
    // An empty result means the command is admitted; otherwise it holds the message, which is
    // compared word for word.
    const auto refused = tvfw::refuse_command(context.grants, c.command, c.window);
    if (c.admitted) {
      EXPECT_EQ(refused, std::nullopt) << c.command << " in " << c.window;
    } else {
      EXPECT_EQ(refused, std::string("Command ") + c.command + " not allowed by ACL")
          << c.command << " in " << c.window;
    }
  }
}

// The page server of the framework over the packed fixture page.
class PageServer : public ::testing::Test {
 protected:
  std::optional<tvfw::ServedAsset> serve(std::string_view path) const {
    return tvfw::serve_asset(*context_.assets, path, context_.csp);
  }
  // Builds the expected policy apart from the page server: each hash goes in behind a space right
  // after 'self', giving "script-src 'self' 'sha256-…'; connect-src …". The hashes must land
  // before the semicolon, or they would not belong to script-src.
  std::string policy_of_index() const {
    std::string policy(tv::app::content_security_policy());
    const auto hashes = AssetTable(tv::app::fixture_asset_data()).csp_hashes("/index.html");
    std::string sources;
    for (const auto& hash : hashes) sources += " " + hash;
    const auto at = policy.find("script-src 'self'") + std::string_view("script-src 'self'").size();
    policy.insert(at, sources);
    return policy;
  }
  // GoogleTest makes a new fixture object for each test, so each one starts with a context of its
  // own.
  tvfw::AppContext context_ = fixture_context();
};

TEST_F(PageServer, AnswersEachPathWithItsFileOrThePage) {
  const AssetTable table(tv::app::fixture_asset_data());
  // The rows cover the root and the empty path, a name without ".html", percent-encoding, a
  // trailing slash, and the fallback to the page. Keys are case-sensitive, so the upper-case path
  // falls back just as a missing file or a route of the page does.
  const struct {
    const char* path;
    const char* key;
    const char* media_type;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/assets/index-Ab12Cd34.js", "/assets/index-Ab12Cd34.js", "text/javascript"},
      {"/assets/dist-Ef56Gh78.js", "/assets/dist-Ef56Gh78.js", "text/javascript"},
      {"/assets/index-Ij90Kl12.css", "/assets/index-Ij90Kl12.css", "text/css"},
      {"/assets/KaTeX_Size3-Regular-Mn34Op56.woff2", "/assets/KaTeX_Size3-Regular-Mn34Op56.woff2", "font/woff2"},
      {"/assets/read%20me.txt", "/assets/read me.txt", "text/plain"},
      {"/assets/index%2DAb12Cd34.js", "/assets/index-Ab12Cd34.js", "text/javascript"},
      {"/assets/index-Ab12Cd34.js/", "/assets/index-Ab12Cd34.js", "text/javascript"},
      {"/assets/missing.js", "/index.html", "text/html"},
      {"/ASSETS/INDEX-AB12CD34.JS", "/index.html", "text/html"},
      {"/settings/editor", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    const auto served = serve(c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    EXPECT_EQ(served->media_type, c.media_type) << c.path;
    // The table's own look-up supplies the expected body, so a fallback row must carry the whole
    // page and not just its key.
    EXPECT_EQ(served->body, *table.get(c.key)) << c.path;
    // Only HTML answers carry a policy; scripts, styles, fonts and text have none.
    EXPECT_EQ(served->csp.has_value(), served->key.ends_with(".html")) << c.path;
  }
}

TEST_F(PageServer, ServesThePageWithThePolicyAndTheTablesHashes) {
  const auto served = serve("/");
  ASSERT_TRUE(served);
  ASSERT_TRUE(served->csp);
  EXPECT_EQ(*served->csp, policy_of_index());
  EXPECT_THAT(*served->csp, HasSubstr("; connect-src ipc: http://ipc.localhost"));
  // The fallback for a missing file carries the same policy.
  EXPECT_EQ(serve("/no/such/file.js")->csp, served->csp);
}

TEST_F(PageServer, ADamagedEntryIsAnsweredWithThePage) {
  // The fixture's main script stored as a stream cut short.
  const auto& original = tv::app::fixture_asset_data();
  // The fixture's entries are constant, so the damage is done to a copy. Keys and order stay as
  // they are, which keeps the copied perfect-hash index valid for it.
  std::vector<tv::app::AssetEntry> entries(original.entries.begin(), original.entries.end());
  // The entry only views these bytes, so the string is declared outside the loop and outlives the
  // assets object below.
  std::string cut;
  for (auto& entry : entries) {
    if (entry.key == "/assets/index-Ab12Cd34.js") {
      cut = std::string(entry.stored.substr(0, entry.stored.size() / 2));
      entry.stored = cut;
    }
  }
  // Without this check, a fixture that lacks the script would also be answered with the page, and
  // the test would pass without having damaged anything.
  ASSERT_FALSE(cut.empty());
  tv::app::AssetTableData damaged = original;
  damaged.entries = entries;
  const auto assets = framework_assets(AssetTable(damaged));
  const auto served = tvfw::serve_asset(*assets, "/assets/index-Ab12Cd34.js", context_.csp);
  ASSERT_TRUE(served);
  // A stream that does not decompress counts as a missing file: no part of the script is sent, and
  // the page comes with its full policy.
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_EQ(served->media_type, "text/html");
  EXPECT_EQ(served->csp, policy_of_index());
}

}  // namespace
