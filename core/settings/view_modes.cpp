/*
 * Keeps the view modes set for files in a list ordered by when each was last changed, oldest
 * first. Reading the settings and moving a mode both go through remember_view_mode and
 * forget_view_mode, so defaults, refused modes, repeated paths and the size limit are handled in
 * one place.
 */
#include "core/settings/view_modes.h"

#include <algorithm>

#include "core/base/paths.h"
#include "core/base/unicode.h"
#include "core/settings/file_kinds.h"

namespace tv {

std::vector<std::pair<std::string, std::string>> ViewModeStore::pairs() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.emplace_back(entry.path, entry.mode);
  return out;
}

std::vector<ViewModeStore::Entry>::const_iterator ViewModeStore::find(std::string_view path) const {
  const std::string key = path_key(path);
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.key == key; });
}

// The pointer leads into the vector, so a later change to the store can leave it dangling.
const ViewModeStore::Entry* ViewModeStore::entry_of(std::string_view path) const {
  const auto found = find(path);
  return found == entries_.end() ? nullptr : &*found;
}

bool remember_view_mode(ViewModeStore& store, std::optional<std::string_view> path, std::string_view mode) {
  if (!path || trim(*path).empty()) return false;
  // check_view_mode gives a true result when it refuses the mode.
  if (mode == default_view_mode(path) || check_view_mode(path, mode)) return forget_view_mode(store, path);
  if (const auto found = store.find(*path); found != store.entries_.end()) {
    if (found->mode == mode) return false;
    // Erased and appended again rather than edited in place, so that a changed mode counts as the
    // newest.
    store.entries_.erase(found);
  }
  store.entries_.push_back({std::string(*path), std::string(mode), path_key(*path)});
  if (store.entries_.size() > ViewModeStore::limit) {
    // With 1001 entries the excess is 1, and the front entry goes.
    const auto excess = static_cast<std::ptrdiff_t>(store.entries_.size() - ViewModeStore::limit);
    store.entries_.erase(store.entries_.begin(), store.entries_.begin() + excess);
  }
  return true;
}

bool forget_view_mode(ViewModeStore& store, std::optional<std::string_view> path) {
  if (!path) return false;
  const auto found = store.find(*path);
  if (found == store.entries_.end()) return false;
  store.entries_.erase(found);
  return true;
}

std::optional<std::string> stored_view_mode(const ViewModeStore& store, std::optional<std::string_view> path) {
  if (!path) return std::nullopt;
  const auto* entry = store.entry_of(*path);
  if (entry == nullptr) return std::nullopt;
  return entry->mode;
}

ViewModeStore view_modes_from_settings(const std::optional<Json>& object) {
  ViewModeStore store;
  if (!object || !object->is_object()) return store;
  for (const auto& [path, mode] : object->items()) {
    if (mode.is_string()) remember_view_mode(store, path, mode.get_ref<const std::string&>());
  }
  return store;
}

void move_view_mode(ViewModeStore& store, std::string_view old_path, std::string_view new_path) {
  const auto mode = stored_view_mode(store, old_path);
  if (!mode) {
    forget_view_mode(store, old_path);
    // The moved file had no remembered mode, so one left at the new path by an earlier file must
    // not apply to it.
    forget_view_mode(store, new_path);
    return;
  }
  // The mode was copied out above, so removing its entry first is harmless even when both paths
  // name the same file.
  forget_view_mode(store, old_path);
  if (same_extension(old_path, new_path)) {
    remember_view_mode(store, new_path, *mode);
  } else {
    forget_view_mode(store, new_path);
  }
}

}  // namespace tv
