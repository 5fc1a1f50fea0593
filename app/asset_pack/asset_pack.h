#pragma once
// The build step that turns the page's build output into the C++ source of the embedded asset
// table: every file brotli-compressed, a perfect-hash index over the keys, and the script
// hashes that the content security policy needs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/asset_data.h"

namespace tv::asset_pack {

struct SourceFile {
  std::string key;  // path below the output folder with "/" separators and one leading "/"
  std::string plain;
};

// The whole file.
[[nodiscard]] std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Every regular file below `dist`, sorted by key byte for byte.
[[nodiscard]] std::expected<std::vector<SourceFile>, std::string> collect_files(const std::filesystem::path& dist);

// One complete brotli stream at the highest quality with the default 22-bit window.
[[nodiscard]] std::string compress(std::string_view plain);

// "'sha256-" + Base64 of the SHA-256 digest + "'": 53 characters, ready for a policy directive.
[[nodiscard]] std::string script_hash(std::string_view bytes);

// The text of every inline script element of an HTML page (a script element without a src
// attribute), in document order.
[[nodiscard]] std::vector<std::string> inline_scripts(std::string_view html);

struct BuiltIndex {
  std::uint64_t seed = 0;
  std::vector<app::Displacement> displacements;
  std::vector<std::uint32_t> slots;
};

// A perfect-hash index over distinct keys: every key lands in a slot of its own, and the slot
// names the key's position in `keys`. Nothing for an empty list of keys.
[[nodiscard]] std::optional<BuiltIndex> build_index(const std::vector<std::string>& keys);

// The C++ source of the table: defines `const tv::app::AssetTableData& tv::app::<function>()`.
// Needs "/index.html" among the files: every request that misses falls back to it.
[[nodiscard]] std::expected<std::string, std::string> table_source(const std::vector<SourceFile>& files,
                                                                   std::string_view function);

// A C++ string literal holding exactly `bytes`, split into lines of adjacent literals.
[[nodiscard]] std::string string_literal(std::string_view bytes);

}  // namespace tv::asset_pack

namespace tv::asset_pack {

// The C++ source of the window icon: the PNG decoded into 8-bit RGBA rows; defines
// `const tv::app::AppIcon& tv::app::<function>()`. The PNG must be `size` × `size` pixels.
[[nodiscard]] std::expected<std::string, std::string> icon_source(const std::filesystem::path& png, std::uint32_t size,
                                                                  std::string_view function);

}  // namespace tv::asset_pack
