#pragma once
// The layout of the embedded asset table: every file of the page's build output as one brotli
// stream under its path from the web root, a perfect-hash index over the paths, and the script
// hashes that the content security policy of a served page needs. The build step
// (app/asset_pack) writes this data as constants; the program only reads it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/config/asset_hash.h"

namespace tv::app {

struct AssetEntry {
  std::string_view key;     // "/index.html", "/assets/index-1a2b3c4d.js": one leading slash
  std::string_view stored;  // one complete brotli stream, no header of its own
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// A perfect-hash index built at build time: a key's hash picks a bucket, the bucket's
// displacement pair picks a slot, and the slot names the one entry that can hold the key.
struct PerfectHashIndex {
  std::uint64_t seed = 0;
  std::span<const Displacement> displacements;
  std::span<const std::uint32_t> slots;  // slot -> entry index
};

// The hashes of one HTML page's own inline scripts.
struct PageHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct AssetTableData {
  std::span<const AssetEntry> entries;  // sorted by key, byte for byte
  PerfectHashIndex index;
  std::span<const std::string_view> script_hashes;  // "'sha256-…'", one per ".js" file
  std::span<const PageHashes> pages;
  PerfectHashIndex page_index;
};

// The page's own table, generated from web/dist.
[[nodiscard]] const AssetTableData& embedded_asset_data();

// Finds the position of `key` in `count` items through `index`; `key_at(i)` gives item i's key.
// One hash, one table step, one key comparison.
template <class KeyAt>
[[nodiscard]] std::optional<std::size_t> perfect_hash_find(const PerfectHashIndex& index, std::size_t count,
                                                           std::string_view key, KeyAt key_at);

template <class KeyAt>
std::optional<std::size_t> perfect_hash_find(const PerfectHashIndex& index, std::size_t count, std::string_view key,
                                             KeyAt key_at) {
  if (count == 0 || index.displacements.empty() || index.slots.size() != count) return std::nullopt;
  const auto h = asset_hash::hash(key, index.seed);
  const auto& d = index.displacements[h.bucket % index.displacements.size()];
  const std::uint32_t entry = index.slots[asset_hash::slot(h, d.d1, d.d2, static_cast<std::uint32_t>(count))];
  if (entry >= count) return std::nullopt;
  const std::string_view found = key_at(entry);
  if (found.size() != key.size() || found != key) return std::nullopt;
  return entry;
}

}  // namespace tv::app
