/*
 * Rebuilds the workspace in stages that depend on each other: stored keys are copied out of the
 * settings, the store's copies are sorted, files and recovered texts become tabs, and then order,
 * panes and active tab are applied to the tabs that exist. The settings name tabs by document key
 * while panes use tab ids, so these last steps translate keys first. Shell state is read and
 * changed inside `with_main_lock`; `open_paths`, `open_kept_edits_separately` and `activate_tab`
 * are called with the lock released. `AppStartTabs` connects the procedure to the real `Shell`.
 */
#include "app/start/start_tabs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/documents/pane_layout_json.h"
#include "core/settings/file_kinds.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

// A file name's stem and extension (without its dot), where a leading dot starts no extension.
struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};

NameParts split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // "a.tar.gz" splits into "a.tar" and "gz", ".profile" is all stem, and "notes." has an extension
  // that is present but empty. The parts are views into `name`, which must outlive them.
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool is_regular_file(std::string_view path) {
  // Paths of this program are absolute; anything else (a document key "unsaved:…") names no file.
  if (!path.starts_with('/')) return false;
  auto info = sys::stat(path);
  return info && S_ISREG(info->st_mode);
}

std::optional<UnsavedDoc> read_copy(const std::string& path, std::string_view key) {
  if (!is_unsaved_key(key)) return std::nullopt;
  auto bytes = sys::read_regular_file(path);
  if (!bytes) return std::nullopt;
  auto doc = read_unsaved_doc(*bytes);
  if (!doc) return std::nullopt;
  // The key comes from the file name, not from the file's content.
  doc->key = std::string(key);
  return std::move(*doc);
}

// A folder that cannot be opened gives the same empty list as an empty one. The names come in the
// order `readdir` yields them, which is not sorted.
std::vector<std::string> folder_entries(std::string_view folder) {
  std::vector<std::string> names;
  auto fd = sys::open(folder, O_RDONLY | O_DIRECTORY);
  if (!fd) return names;
  DIR* listing = ::fdopendir(fd->release());
  if (!listing) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

std::optional<Json> view_state_of(const std::map<std::string, Json, std::less<>>& table, std::string_view key) {
  const auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

// What the procedure copies out of the settings before it lets the main lock go.
struct PreviousRun {
  std::vector<std::string> tabs;
  std::optional<std::string> active_tab;
  // View states by document key; only object values.
  std::map<std::string, Json, std::less<>> view_states;
};

PreviousRun copy_previous_run(StartTabsShell& shell) {
  PreviousRun run;
  shell.with_main_lock([&](StartTabsShell::Locked& locked) {
    const AppSettings& settings = locked.settings();
    if (settings.view_states && settings.view_states->is_object()) {
      for (const auto& [key, value] : settings.view_states->items()) {
        if (value.is_object()) run.view_states.emplace(key, value);
      }
    }
    run.tabs = settings.tabs;
    run.active_tab = settings.active_tab;
  });
  return run;
}

void add_unless_listed(std::vector<std::string>& paths, const std::string& path) {
  const bool listed = std::ranges::any_of(paths, [&](const std::string& p) { return same_path(p, path); });
  if (!listed) paths.push_back(path);
}

// Paths without a stored state are left out of the result. The first matching entry wins, and the
// result is keyed by `path_key`, not by the stored spelling.
ViewStatesByPath view_states_for(std::span<const std::string> paths, const PreviousRun& run) {
  ViewStatesByPath states;
  for (const std::string& path : paths) {
    // Matched like paths: the stored key may be in another Unicode form than the path.
    for (const auto& [key, state] : run.view_states) {
      if (same_path(key, path)) {
        states.emplace(path_key(path), state);
        break;
      }
    }
  }
  return states;
}

// Kept edits of files that no tab shows get a tab of their own.
void open_orphaned_kept_edits(StartTabsShell& shell) {
  std::vector<std::string> orphaned;
  shell.with_main_lock([&](StartTabsShell::Locked& locked) {
    std::set<std::string> shown;
    for (const Tab& tab : locked.tabs().tabs) {
      if (tab.path) shown.insert(path_key(*tab.path));
    }
    // These keys are `path_key` values, hence the same conversion for the tabs' paths above; a raw
    // path could miss its match, and edits already shown would get a second tab.
    for (std::string& key : locked.kept_edit_keys()) {
      if (!shown.contains(key)) orphaned.push_back(std::move(key));
    }
  });
  for (const std::string& key : orphaned) {
    if (auto opened = shell.open_kept_edits_separately(key); !opened) {
      log::warn(log_target, "Cannot give a kept copy its own tab: {}", opened.error().message);
    }
  }
}

// Builds the complete order of tab ids: first the stored keys that still have a tab, then the
// remaining tabs in their present order. Stored keys b, x, a with tabs a, b, c give b, a, c. Two
// keys that lead to the same tab count once.
void restore_tab_order(StartTabsShell& shell, std::span<const std::string> stored_keys) {
  shell.with_main_lock([&](StartTabsShell::Locked& locked) {
    const std::vector<Tab>& tabs = locked.tabs().tabs;
    std::vector<std::string> order;
    for (const std::string& key : stored_keys) {
      const Tab* tab = find_tab_by_key(tabs, key);
      if (tab && std::ranges::find(order, tab->id) == order.end()) order.push_back(tab->id);
    }
    for (const Tab& tab : tabs) {
      if (std::ranges::find(order, tab.id) == order.end()) order.push_back(tab.id);
    }
    sort_pane_tabs(locked.panes().root, order);
    locked.sync_active_tab();
  });
}

// Uses the first stored window's layout. When it is missing or cannot be read, the panes stay as
// `restore_tab_order` left them.
void restore_pane_layout(StartTabsShell& shell) {
  shell.with_main_lock([&](StartTabsShell::Locked& locked) {
    const auto& windows = locked.settings().windows;
    if (!windows || windows->empty()) return;
    const Json& first = windows->front();
    if (!first.is_object() || !first.contains("layout")) return;
    const std::vector<Tab>& tabs = locked.tabs().tabs;
    auto layout = layout_from_stored_json(first.at("layout"), [&](std::string_view key) -> std::optional<std::string> {
      const Tab* tab = find_tab_by_key(tabs, key);
      if (!tab) return std::nullopt;
      return tab->id;
    });
    if (!layout) return;
    // The stored layout does not name tabs that are new since then, such as those of recovered
    // copies. Replacing the panes without this step would leave such tabs in no pane.
    for (const Tab& tab : tabs) add_tab_to_focused_pane(*layout, tab.id);
    locked.panes() = std::move(*layout);
    locked.sync_active_tab();
  });
}

void restore_active_tab(StartTabsShell& shell, const std::optional<std::string>& active_key) {
  if (!active_key) return;
  // The id is copied out because the `Tab` pointer may be used only under the lock, and
  // `activate_tab` runs after its release.
  std::optional<std::string> id;
  shell.with_main_lock([&](StartTabsShell::Locked& locked) {
    if (const Tab* tab = find_tab_by_key(locked.tabs().tabs, *active_key)) id = tab->id;
  });
  if (id) shell.activate_tab(*id);
}

// The procedure's view of the application's shell.
class AppStartTabs final : public StartTabsShell {
 public:
  explicit AppStartTabs(Shell& shell) : shell_(shell) {}

  void with_main_lock(const std::function<void(StartTabsShell::Locked&)>& work) override {
    // The guard is held until `work` returns. `locked` dies with this call, so `work` must not
    // keep it or references got from it.
    auto state = lock(shell_.state);
    LockedState locked(shell_, *state);
    work(locked);
  }
  std::vector<std::string> open_paths(std::span<const std::string> paths, bool focus,
                                      const ViewStatesByPath& view_states) override {
    return app::open_paths(shell_, paths, focus, view_states);
  }
  std::expected<void, ControlError> open_kept_edits_separately(std::string_view key) override {
    return app::open_kept_edits_separately(shell_, key, false);
  }
  void activate_tab(std::string_view tab_id) override { app::activate_tab(shell_, tab_id); }
  void open_untitled_tab(bool focus) override { (void)app::open_untitled_tab(shell_, focus); }
  IoResult<void> store_unsaved(const UnsavedDoc& doc) override {
    auto writing = lock(shell_.write_lock);
    return tv::store_unsaved(shell_.unsaved_dir, doc);
  }
  std::string unsaved_dir() override { return shell_.unsaved_dir; }

 private:
  class LockedState final : public StartTabsShell::Locked {
   public:
    LockedState(Shell& shell, ShellState& state) : shell_(shell), state_(state) {}
    const AppSettings& settings() override { return state_.settings; }
    TabList& tabs() override { return state_.tabs; }
    PaneLayout& panes() override { return state_.panes; }
    void kept_edits_insert(std::string key, UnsavedDoc doc) override {
      (void)app::kept_edits_insert(state_.kept_edits, std::move(key), std::move(doc));
    }
    std::vector<std::string> kept_edit_keys() override {
      std::vector<std::string> keys;
      for (const auto& [key, doc] : state_.kept_edits) keys.push_back(key);
      return keys;
    }
    void add_recovered_tab(const UnsavedDoc& doc, std::optional<Json> view_state) override {
      (void)app::add_recovered_tab(shell_, state_, doc, std::move(view_state), false);
    }
    void sync_active_tab() override { app::sync_active_tab(shell_, state_); }

   private:
    Shell& shell_;
    ShellState& state_;
  };

  Shell& shell_;
};

}  // namespace

StoreScan scan_unsaved_store(std::string_view folder) {
  StoreScan scan;
  // Done before the listing, so that the deleted files do not appear in it.
  remove_interrupted_writes(folder);
  for (const std::string& name : folder_entries(folder)) {
    const NameParts parts = split_extension(name);
    const std::string path = join_path(folder, name);
    if (parts.extension == "json") {
      if (auto doc = read_copy(path, parts.stem)) {
        scan.copies.push_back(std::move(*doc));
      } else {
        scan.unreadable.push_back(name);
      }
    }
  }
  // The listing order is arbitrary, and `sort_stored_copies` relies on ascending keys to pick the
  // last copy of a file.
  std::ranges::sort(scan.copies, {}, &UnsavedDoc::key);
  return scan;
}

bool is_kept_file_copy(const UnsavedDoc& doc) {
  return doc.recovered_from.has_value() && doc.cause.has_value();
}

std::string recovered_name(std::string_view recovered_from, std::size_t number) {
  const NameParts parts = split_extension(file_name_of(recovered_from));
  const std::string extension = parts.extension ? fmt::format(".{}", *parts.extension) : std::string();
  if (number < 2) return fmt::format("recovered_{}{}", parts.stem, extension);
  return fmt::format("recovered_{} {}{}", parts.stem, number, extension);
}

SortedCopies sort_stored_copies(std::vector<UnsavedDoc> copies, const std::function<bool(std::string_view)>& is_file) {
  // The copy that stays attached to each existing file: the greatest key (copies come in key
  // order, so the last one wins).
  std::map<std::string, std::string> attached;
  // The names of all untitled copies are collected before a new name is given out, so a detached
  // copy cannot take one that appears later in the list.
  std::set<std::string, std::less<>> taken_names;
  for (const UnsavedDoc& doc : copies) {
    if (!is_kept_file_copy(doc)) {
      taken_names.insert(doc.name);
    } else if (is_file(*doc.recovered_from)) {
      // Later keys overwrite earlier ones. With k1 and k2 both copies of an existing notes.md, k2
      // stays attached and k1 is detached as "recovered_notes.md" if that name is free.
      attached[path_key(*doc.recovered_from)] = doc.key;
    }
  }

  SortedCopies sorted;
  for (UnsavedDoc& doc : copies) {
    if (!is_kept_file_copy(doc)) {
      sorted.untitled.push_back(std::move(doc));
      continue;
    }
    // A file found missing in the first pass has no entry, so its copies are all detached.
    // `is_file` is not asked again, which keeps both passes in agreement even if the file changes
    // in between.
    const auto found = attached.find(path_key(*doc.recovered_from));
    if (found != attached.end() && found->second == doc.key) {
      sorted.kept.push_back(std::move(doc));
      continue;
    }
    std::size_t number = 1;
    std::string name = recovered_name(*doc.recovered_from, number);
    while (taken_names.contains(name)) name = recovered_name(*doc.recovered_from, ++number);
    // Reserved at once, so a further detached copy of the same file moves on to the next number,
    // as in "recovered_notes 2.md".
    taken_names.insert(name);
    sorted.detached.push_back(doc.key);
    sorted.untitled.push_back(detach_unsaved_doc(doc, std::move(name)));
  }
  return sorted;
}

void restore_start_tabs(StartTabsShell& shell, std::span<const std::string> start_files) {
  const PreviousRun run = copy_previous_run(shell);

  std::vector<std::string> reopen;
  for (const std::string& key : run.tabs) {
    // Drops the keys of unsaved documents and of files that have since vanished.
    if (is_regular_file(key)) reopen.push_back(key);
  }

  StoreScan scan = scan_unsaved_store(shell.unsaved_dir());
  for (const std::string& name : scan.unreadable) {
    log::warn(log_target, "Cannot read the unsaved copy {}. It stays in the folder.", name);
  }
  SortedCopies sorted = sort_stored_copies(std::move(scan.copies), is_regular_file);
  for (const UnsavedDoc& doc : sorted.untitled) {
    // The other untitled copies are in the store in this form already. When a write fails, the tab
    // is still added below from the copy in memory.
    if (std::ranges::find(sorted.detached, doc.key) == sorted.detached.end()) continue;
    if (auto stored = shell.store_unsaved(doc); !stored) {
      log::warn(log_target, "Cannot store the copy {} as an untitled tab: {}", doc.key, stored.error().display());
    }
  }

  shell.with_main_lock([&](StartTabsShell::Locked& locked) {
    // Has to come before `open_paths`, because a file's kept text is offered when the file opens.
    for (const UnsavedDoc& doc : sorted.kept) locked.kept_edits_insert(path_key(*doc.recovered_from), doc);
  });
  for (const UnsavedDoc& doc : sorted.kept) add_unless_listed(reopen, *doc.recovered_from);

  shell.open_paths(reopen, false, view_states_for(reopen, run));
  // Has to follow the opening, since it looks for kept edits whose file got no tab, for instance
  // because it failed to open.
  open_orphaned_kept_edits(shell);

  for (const UnsavedDoc& doc : sorted.untitled) {
    auto view_state = view_state_of(run.view_states, fmt::format("{}{}", unsaved_key_prefix, doc.key));
    shell.with_main_lock([&](StartTabsShell::Locked& locked) { locked.add_recovered_tab(doc, std::move(view_state)); });
  }

  // By now the restored tabs exist and have ids. The order of the three calls matters: a stored
  // layout replaces the panes just sorted, and both steps sync the active tab from the focused
  // pane, so the remembered tab is activated last.
  restore_tab_order(shell, run.tabs);
  restore_pane_layout(shell);
  restore_active_tab(shell, run.active_tab);

  // Comes after the restoring, so that the focus goes to this start's files and not to the
  // remembered tab.
  shell.open_paths(start_files, true, {});

  bool any_tab = false;
  shell.with_main_lock([&](StartTabsShell::Locked& locked) { any_tab = !locked.tabs().tabs.empty(); });
  if (!any_tab) shell.open_untitled_tab(true);
}

void restore_start_tabs(Shell& shell, std::span<const std::string> start_files) {
  AppStartTabs app_shell(shell);
  restore_start_tabs(app_shell, start_files);
}

}  // namespace tv::app
