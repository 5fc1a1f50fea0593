#pragma once
// The remembered view modes: for files whose mode the user changed away from their kind's
// default, the mode to open them in again. Kept in the settings as `viewModes`.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/strict_json.h"

namespace tv {

class ViewModeStore {
 public:
  // Beyond this many files the oldest entries are dropped.
  static constexpr std::size_t limit = 1000;

  struct Entry {
    std::string path;  // as first given, for display and the settings file
    std::string mode;
    std::string key;  // the path's comparison form (`path_key`)
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Oldest first; at most one entry per file, never a mode that is the path's default.
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  // The (path, mode) pairs, oldest first.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> pairs() const;
  // The entry of the file `path` names, or nullptr.
  [[nodiscard]] const Entry* entry_of(std::string_view path) const;

  friend bool operator==(const ViewModeStore&, const ViewModeStore&) = default;

 private:
  friend bool remember_view_mode(ViewModeStore& store, std::optional<std::string_view> path, std::string_view mode);
  friend bool forget_view_mode(ViewModeStore& store, std::optional<std::string_view> path);
  [[nodiscard]] std::vector<Entry>::const_iterator find(std::string_view path) const;
  std::vector<Entry> entries_;
};

// Records `mode` as the path's newest entry, or forgets the path when the mode is its default
// or is refused by `check_view_mode`. No path, or a blank one, changes nothing. Whether the
// store changed.
bool remember_view_mode(ViewModeStore& store, std::optional<std::string_view> path, std::string_view mode);

// Removes the entry of the path (compared in NFC, no case folding); whether there was one.
bool forget_view_mode(ViewModeStore& store, std::optional<std::string_view> path);

[[nodiscard]] std::optional<std::string> stored_view_mode(const ViewModeStore& store,
                                                          std::optional<std::string_view> path);

// The store of the settings object `viewModes`: members in order, string values only; refused
// and default modes are skipped.
[[nodiscard]] ViewModeStore view_modes_from_settings(const std::optional<Json>& object);

// Carries a remembered mode over to the new path of a renamed file, or a file saved under
// another path. A mode survives only when the extension stays the same.
void move_view_mode(ViewModeStore& store, std::string_view old_path, std::string_view new_path);

}  // namespace tv
