#include "app/asset_pack/asset_pack.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <stdlib.h>

#include <brotli/decode.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace tv::asset_pack;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(AssetPackIndex, PlacesEveryKeyInASlotOfItsOwn) {
  for (const std::size_t count : {1u, 2u, 5u, 6u, 177u, 1000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back(fmt::format("/assets/file-{:08x}.js", i * 2654435761u));
    const auto index = build_index(keys);
    ASSERT_TRUE(index) << count;
    const tv::app::PerfectHashIndex view{index->seed, index->displacements, index->slots};
    const auto key_at = [&](std::size_t i) -> std::string_view { return keys[i]; };
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(tv::app::perfect_hash_find(view, count, keys[i], key_at), i) << keys[i];
    }
    for (const std::string_view other : {"/assets/other.js", "", "/ASSETS/FILE-00000000.JS"}) {
      EXPECT_FALSE(tv::app::perfect_hash_find(view, count, other, key_at)) << other;
    }
  }
  EXPECT_FALSE(build_index({}));
}

TEST(AssetPackCompression, OneCompleteStreamThatDecompressesToTheInput) {
  std::mt19937 random(7);
  std::string noise(100'000, '\0');
  for (auto& c : noise) c = static_cast<char>(random());
  for (const std::string& plain :
       {std::string(), std::string("export const a = 1;\n"), std::string(300'000, 'x'), noise}) {
    const std::string stored = compress(plain);
    std::string back(plain.size() + 1, '\0');
    std::size_t size = back.size();
    ASSERT_EQ(BrotliDecoderDecompress(stored.size(), reinterpret_cast<const std::uint8_t*>(stored.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(back.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    back.resize(size);
    EXPECT_EQ(back, plain);
  }
}

TEST(AssetPackHashes, ScriptHashIsTheQuotedBase64OfSha256) {
  EXPECT_EQ(script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(AssetPackHashes, FindsTheInlineScriptsOfAPage) {
  const struct {
    const char* html;
    std::vector<std::string> scripts;
  } cases[] = {
      {"<html><body><div id=app></div></body></html>", {}},
      {R"(<script type="module" crossorigin src="./assets/index-1.js"></script>)", {}},
      {"<script>a()</script><p>x</p><SCRIPT type=module>b()</SCRIPT>", {"a()", "b()"}},
      {R"(<script data-x="a>b">c()</script>)", {"c()"}},
      {"<scripts>no</scripts><script >d()</script>", {"d()"}},
      {"<!-- <script>old()</script> --><script>e()</script>", {"e()"}},
      {"<script src=x.js></script><script>\n  f();\n</script>", {"\n  f();\n"}},
      {"<script>never closed", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.html;
}

class AssetPackSource : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "asset-pack-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "assets" / "deep");
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  fs::path root_;
};

TEST_F(AssetPackSource, CollectsRegularFilesWithKeysFromTheWebRoot) {
  write("index.html", "<p>x</p>");
  write("assets/b.js", "b");
  write("assets/deep/a.css", "a");
  fs::create_symlink(root_ / "assets" / "b.js", root_ / "assets" / "c.js");
  const auto files = collect_files(root_);
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> keys;
  for (const auto& file : *files) keys.push_back(file.key);
  EXPECT_THAT(keys, ElementsAre("/assets/b.js", "/assets/c.js", "/assets/deep/a.css", "/index.html"));
  EXPECT_EQ((*files)[0].plain, "b");
}

TEST_F(AssetPackSource, RefusesAFolderWithoutThePage) {
  write("assets/a.js", "a");
  const auto files = collect_files(root_);
  ASSERT_TRUE(files);
  const auto source = table_source(*files, "table");
  ASSERT_FALSE(source);
  EXPECT_EQ(source.error(), "the page's build output has no index.html");
  EXPECT_FALSE(collect_files(root_ / "missing"));
}

TEST_F(AssetPackSource, WritesOneEntryPerFileAndOneHashPerScript) {
  write("index.html", "<script>x()</script>");
  write("assets/a.js", "a");
  write("assets/b.css", "b");
  const auto source = table_source(*collect_files(root_), "packed_table");
  ASSERT_TRUE(source) << source.error();
  EXPECT_THAT(*source, HasSubstr("const AssetTableData& packed_table()"));
  EXPECT_THAT(*source, HasSubstr(script_hash("a")));
  EXPECT_THAT(*source, HasSubstr(script_hash("x()")));
  EXPECT_THAT(*source, ::testing::Not(HasSubstr(script_hash("b"))));
}

TEST(AssetPackLiteral, EscapesWhatCannotStandInASourceFile) {
  EXPECT_EQ(string_literal(""), "\"\"");
  EXPECT_EQ(string_literal("?\?!"), "\"\\?\\?!\"");  // "??!" would be a trigraph
  EXPECT_EQ(string_literal(std::string("a\"\\\0"
                                       "1\n\x7f\xff",
                                       8)),
            "\"a\\\"\\\\\\0001\\012\\177\\377\"");
}

}  // namespace
