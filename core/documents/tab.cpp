/*
 * Makes tabs, finds them by linear search and changes the list through free functions. A tab from
 * `create_tab` is not in the list yet, so lookups and the check for taken titles see it only once
 * the caller has appended it. The lookups return pointers into the vector, which appending or
 * removing a tab can leave dangling. `active` holds an id instead, so it survives such changes,
 * and `active_tab` resolves it again on each call.
 */
#include "core/documents/tab.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/base/fatal.h"
#include "core/base/paths.h"
#include "core/i18n/translations.h"
#include "core/settings/file_kinds.h"

namespace tv {
namespace {

// `auto*` becomes a pointer to const or mutable `Tab` after the vector passed in, so both public
// overloads share one search.
template <class Tabs>
auto* find_by_id(Tabs& tabs, std::string_view id) {
  auto it = std::ranges::find(tabs, id, &Tab::id);
  return it == tabs.end() ? nullptr : &*it;
}

template <class Tabs>
auto* find_by_path(Tabs& tabs, std::string_view path) {
  auto it = std::ranges::find_if(tabs, [&](const Tab& tab) { return tab.path && same_path(*tab.path, path); });
  return it == tabs.end() ? nullptr : &*it;
}

template <class Tabs>
auto* find_by_key(Tabs& tabs, std::string_view key) {
  // A key with the prefix is never tried as a path. An empty optional equals no string, so the
  // bare prefix, which leaves an empty key, does not match a tab without `unsaved_key`.
  if (!key.starts_with(unsaved_key_prefix)) return find_by_path(tabs, key);
  const std::string_view unsaved_key = key.substr(unsaved_key_prefix.size());
  auto it = std::ranges::find_if(tabs, [&](const Tab& tab) { return tab.unsaved_key == unsaved_key; });
  return it == tabs.end() ? nullptr : &*it;
}

}  // namespace

std::string untitled_title(std::uint64_t n) {
  if (n < 2) return translate("native.tabs.untitled");
  return translate_with("native.tabs.untitled_n", {{"n", fmt::format("{}", n)}});
}

Tab create_tab(TabList& list, std::optional<std::string> path) {
  Tab tab;
  // Incremented before use, so a fresh list gives "t1"; the number is spent even if the caller
  // drops the tab.
  tab.id = fmt::format("t{}", ++list.next);
  if (path) {
    // Must come before the move below, which takes the path's contents.
    tab.mode = std::string(default_view_mode(*path));
    tab.path = std::move(path);
    return tab;
  }
  tab.mode = std::string(view_mode_markdown);
  // Views into the listed tabs' titles, valid because the list's tabs do not change during the
  // search.
  std::vector<std::string_view> taken;
  for (const Tab& other : list.tabs) {
    if (!other.path) taken.push_back(other.title);
  }
  // More titles than tabs cannot be taken, so this ends within tabs.size() + 1 tries.
  for (std::uint64_t n = 1;; ++n) {
    std::string title = untitled_title(n);
    if (std::ranges::find(taken, title) == taken.end()) {
      tab.title = std::move(title);
      return tab;
    }
  }
}

std::optional<std::string> document_key(const Tab& tab) {
  if (tab.path) return tab.path;
  if (tab.unsaved_key) return fmt::format("{}{}", unsaved_key_prefix, *tab.unsaved_key);
  return std::nullopt;
}

std::optional<std::string> tab_folder(const Tab& tab) {
  if (!tab.path) return std::nullopt;
  const std::size_t slash = tab.path->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // For "/notes.md" the slash is at 0, and the `substr` below would give an empty string instead
  // of the root.
  if (slash == 0) return "/";
  return tab.path->substr(0, slash);
}

std::string tab_display_name(const Tab& tab) {
  if (tab.path) return std::string(file_name_of(*tab.path));
  return tab.title;
}

const Tab* find_tab(const std::vector<Tab>& tabs, std::string_view id) {
  return find_by_id(tabs, id);
}
Tab* find_tab(std::vector<Tab>& tabs, std::string_view id) {
  return find_by_id(tabs, id);
}

std::optional<std::size_t> tab_index(const std::vector<Tab>& tabs, std::string_view id) {
  auto it = std::ranges::find(tabs, id, &Tab::id);
  if (it == tabs.end()) return std::nullopt;
  return static_cast<std::size_t>(it - tabs.begin());
}

const Tab* find_tab_by_path(const std::vector<Tab>& tabs, std::string_view path) {
  return find_by_path(tabs, path);
}
Tab* find_tab_by_path(std::vector<Tab>& tabs, std::string_view path) {
  return find_by_path(tabs, path);
}
const Tab* find_tab_by_key(const std::vector<Tab>& tabs, std::string_view key) {
  return find_by_key(tabs, key);
}
Tab* find_tab_by_key(std::vector<Tab>& tabs, std::string_view key) {
  return find_by_key(tabs, key);
}

void set_active_tab(TabList& list, std::optional<std::string_view> id) {
  if (id && find_tab(list.tabs, *id) != nullptr) {
    list.active = std::string(*id);
  } else {
    list.active.reset();
  }
}

const Tab* active_tab(const TabList& list) {
  return list.active ? find_tab(list.tabs, *list.active) : nullptr;
}
Tab* active_tab(TabList& list) {
  return list.active ? find_tab(list.tabs, *list.active) : nullptr;
}

// Leaves `active` alone: if it named the removed tab, `active_tab` gives null until
// `set_active_tab` is called.
Tab remove_tab_at(TabList& list, std::size_t index) {
  if (index >= list.tabs.size()) {
    fatal_error(fmt::format("Tab index {} is past the end of the {} tabs", index, list.tabs.size()));
  }
  const auto at = list.tabs.begin() + static_cast<std::ptrdiff_t>(index);
  // Moved out first, because `erase` shifts the later tabs down over this place.
  Tab removed = std::move(*at);
  list.tabs.erase(at);
  return removed;
}

void mark_deleted_on_disk(std::vector<Tab>& tabs, std::span<const std::string> ids) {
  for (const std::string& id : ids) {
    // The mark stays until `finish_document_write` sees the file written or found unchanged.
    if (Tab* tab = find_tab(tabs, id)) tab->deleted_on_disk = true;
  }
}

std::optional<std::pair<std::string, std::uint64_t>> tab_writes(const std::vector<Tab>& tabs, std::string_view id) {
  const Tab* tab = find_tab(tabs, id);
  if (tab == nullptr) return std::nullopt;
  // Copies, so a caller can compare them with a later call even if the tab has gone by then.
  return std::pair{tab->id, tab->writes};
}

}  // namespace tv
