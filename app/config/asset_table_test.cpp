/*
 * Compares what look-ups in the asset table return with the folders the table was packed from. The
 * expected files are read back from disk at run time and keyed the way the table keys them, so the
 * tests hold no second list of names or contents. Two sets of data are used: a small fixture for
 * the look-up rules, script hashes and damaged streams, and the program's own embedded table.
 * Damage is simulated on a copy of the fixture's entries, which leaves the shared fixture data as
 * it was for the other tests.
 */
#include "app/config/asset_table.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace tv::app {
// An AssetTable keeps a pointer to this data and copies nothing, so the data must outlive the
// tables built on it.
const AssetTableData& fixture_asset_data();
}

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::SizeIs;
using tv::app::AssetTable;
using tv::app::AssetTableData;

// The files of a folder by key, as the build step saw them.
std::map<std::string, std::string> files_below(const fs::path& root) {
  // The map sorts by key bytes; the tests compare its order directly with the table's order.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // generic_string joins with forward slashes on any platform, so assets/a.js below the root
    // becomes the key "/assets/a.js".
    files["/" + entry.path().lexically_relative(root).generic_string()] = bytes.str();
  }
  return files;
}

// Builds a source as a content security policy writes it. The 32 digest bytes become 44 base64
// characters, and EVP_EncodeBlock adds a terminating zero, hence the buffer of 45; the zero is
// left out of the result.
std::string sha256_source(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::array<unsigned char, 45> base64{};
  EVP_EncodeBlock(base64.data(), digest.data(), 32);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), 44) + "'";
}

std::vector<std::string> keys_of(const AssetTable& table) {
  std::vector<std::string> keys;
  for (const auto& entry : table.iter()) keys.emplace_back(entry.key);
  return keys;
}

const fs::path kFixture = TESSARAVINE_FIXTURE_DIST;

TEST(AssetTable, HoldsEveryFileOfThePackedFolderInKeyOrder) {
  const AssetTable table(tv::app::fixture_asset_data());
  const auto files = files_below(kFixture);
  std::vector<std::string> expected;
  for (const auto& [key, bytes] : files) expected.push_back(key);
  EXPECT_THAT(keys_of(table), ElementsAreArray(expected));
  for (const auto& [key, bytes] : files) {
    const auto served = table.get(key);
    ASSERT_TRUE(served) << key;
    EXPECT_EQ(*served, bytes) << key;
  }
}

TEST(AssetTable, StoresCompressedStreamsAndServesTheFontUnchanged) {
  const AssetTable table(tv::app::fixture_asset_data());
  const auto files = files_below(kFixture);
  // Both sides are the same file, so a difference here means that the entry does not simply hold
  // the plain bytes.
  for (const auto& entry : table.iter()) EXPECT_NE(entry.stored, files.at(std::string(entry.key))) << entry.key;
  const std::string font_key = "/assets/KaTeX_Size3-Regular-Mn34Op56.woff2";
  const auto font = table.get(font_key);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->substr(0, 4), "wOF2");
  EXPECT_EQ(*font, files.at(font_key));
}

TEST(AssetTable, MissesKeysItDoesNotHoldExactly) {
  const AssetTable table(tv::app::fixture_asset_data());
  // These are near misses of real keys: other letter case, no leading slash, a query, a shortened
  // name, an escaped space. The table does no normalising, so a caller must turn a URL into the
  // exact key first.
  for (const std::string_view key :
       {"/missing.js", "/INDEX.html", "/Index.html", "index.html", "", "/", "/assets/index-Ab12Cd34.js?v=1",
        "/assets/index-ab12cd34.js", "/assets/index-Ab12Cd34.j", "/assets/read%20me.txt"}) {
    EXPECT_FALSE(table.get(key)) << key;
  }
  EXPECT_TRUE(table.get("/assets/read me.txt"));
}

TEST(AssetTable, ScriptHashesAreTheHashesOfTheServedScriptsThenThePagesOwn) {
  const AssetTable table(tv::app::fixture_asset_data());
  std::vector<std::string> scripts;
  for (const auto& entry : table.iter()) {
    // The hash covers the decompressed bytes, because a browser hashes the script it receives and
    // not the stored stream.
    if (entry.key.ends_with(".js")) scripts.push_back(sha256_source(*table.get(entry.key)));
  }
  // Without this guard, a fixture that lost its scripts would let the comparisons below pass on
  // empty lists.
  ASSERT_THAT(scripts, SizeIs(2));
  auto page = scripts;
  page.push_back(sha256_source("window.packed = \"inline\";"));

  const auto hashes = table.csp_hashes("/index.html");
  // The order among the scripts is left open; the next check pins the one that counts, the page's
  // own hash at the end.
  EXPECT_THAT(hashes, ::testing::UnorderedElementsAreArray(page));
  EXPECT_EQ(hashes.back(), page.back()) << "the page's own hashes follow the scripts'";
  // 8 characters of 'sha256- with its opening quote, 44 of base64 and the closing quote make 53.
  for (const auto& hash : hashes) EXPECT_THAT(hash, SizeIs(53));
  // A page that the per-page map does not hold adds none of its own.
  EXPECT_THAT(table.csp_hashes("/other.html"), ::testing::UnorderedElementsAreArray(scripts));
}

// A copy of the fixture's data whose entry `key` is stored as `stored` instead.
struct DamagedTable {
  std::vector<tv::app::AssetEntry> entries;
  AssetTableData data;

  // Only the value is exchanged. The keys and their positions stay, so the copied look-up index
  // still fits the entries. This object and the bytes behind `stored` must outlive any table that
  // reads `data`.
  DamagedTable(std::string_view key, std::string_view stored) {
    const auto& original = tv::app::fixture_asset_data();
    entries.assign(original.entries.begin(), original.entries.end());
    for (auto& entry : entries) {
      if (entry.key == key) entry.stored = stored;
    }
    // The whole structure is copied first and its entries replaced second; the other way round,
    // the copy would bring the undamaged entries back.
    data = original;
    data.entries = entries;
  }
};

TEST(AssetTable, ADamagedStreamIsAMiss) {
  const auto& original = tv::app::fixture_asset_data();
  const std::string key = "/assets/index-Ab12Cd34.js";
  const auto it = std::find_if(original.entries.begin(), original.entries.end(),
                               [&](const auto& entry) { return entry.key == key; });
  ASSERT_NE(it, original.entries.end());
  const std::string stored(it->stored);
  std::string flipped = stored;
  // XOR with a value other than zero is certain to change the byte.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5a);
  const struct {
    const char* name;
    std::string stored;
  } cases[] = {
      {"cut short", stored.substr(0, stored.size() - 3)},
      {"empty", ""},
      {"a byte changed", flipped},
      {"bytes after the stream", stored + "junk"},
      {"not brotli at all", "console.log(1);"},
  };
  // The cases end decompress in different ways: the cut and empty streams still want input when
  // none is left, while "junk" leaves 4 bytes over after a successful end.
  for (const auto& c : cases) {
    const DamagedTable damaged(key, c.stored);
    const AssetTable table(damaged.data);
    EXPECT_FALSE(table.get(key)) << c.name;
    EXPECT_TRUE(table.get("/index.html")) << c.name << ": other entries stay readable";
  }
}

TEST(AssetTable, TheProgramsTableIsThePagesBuildOutput) {
  const AssetTable table(tv::app::embedded_asset_data());
  const auto files = files_below(TESSARAVINE_WEB_DIST);
  std::vector<std::string> expected;
  std::size_t scripts = 0;
  for (const auto& [key, bytes] : files) {
    expected.push_back(key);
    if (key.ends_with(".js")) ++scripts;
    if (key != "/index.html") {
      EXPECT_TRUE(key.starts_with("/assets/")) << key;
    }
  }
  EXPECT_THAT(keys_of(table), ElementsAreArray(expected));
  for (const auto& [key, bytes] : files) {
    // Comparing the optional itself makes a missing key an ordinary mismatch that names the key.
    EXPECT_EQ(table.get(key), bytes) << key;
  }
  // csp_hashes appends a page's inline hashes to those of the scripts, so a total equal to the
  // number of .js files means that the page adds none of its own.
  EXPECT_THAT(table.csp_hashes("/index.html"), SizeIs(scripts));
  EXPECT_THAT(*table.get("/index.html"), ::testing::HasSubstr("<title>Tessaravine Editor</title>"));
}

}  // namespace
