#pragma once
// The page, compiled into the program, as the window framework's assets object: every look-up
// decompresses one file of the page's build output from the constant table. Nothing of the page
// is read from disk.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/asset_data.h"

namespace tv::app {

// The assets object that the window framework serves the page from. A descriptor: it refers to
// the constant data and copies nothing.
class AssetTable {
 public:
  explicit AssetTable(const AssetTableData& data) : data_(&data) {}

  // The file's plain bytes in a buffer of the caller's, or nothing for a key that the table does
  // not hold or whose stream does not decompress completely. Keys compare byte for byte.
  // Nothing is cached: every call decompresses anew.
  [[nodiscard]] std::optional<std::string> get(std::string_view key) const;

  // Every entry in table order, with its stored (compressed) value.
  [[nodiscard]] std::span<const AssetEntry> iter() const { return data_->entries; }

  // The script hashes for the policy of the HTML page `key`: every script's, then the page's
  // own inline scripts' (none for a key the per-page map does not hold).
  [[nodiscard]] std::vector<std::string> csp_hashes(std::string_view key) const;

  // Called by the framework when the application is built; the table needs nothing then.
  void setup() const {}

 private:
  const AssetTableData* data_;
};

}  // namespace tv::app
