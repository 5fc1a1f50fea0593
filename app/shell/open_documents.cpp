/*
 * Takes a path through checks, a lookup among the open tabs, a read from disk and the insertion of
 * a new tab. open_path_in_tab does the first three and add_file_tab the last, with a second lookup
 * because the lock was free during the read. Functions that take a ShellState& expect the caller
 * to hold the main lock; open_path_in_tab and add_file_tab lock it themselves and must be called
 * without it. open_paths repeats the open for a list and gathers the errors worth showing.
 */
#include "app/shell/open_documents.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/shell/document_shell.h"
#include "app/shell/error_message.h"
#include "app/shell/tabs_panes.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sync.h"
#include "core/base/unicode.h"
#include "core/documents/tab_write.h"
#include "core/i18n/translations.h"
#include "core/settings/closed_tables.h"
#include "core/settings/file_kinds.h"
#include "core/settings/view_modes.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

// Gives an explicit null for a missing value, so that an untitled tab's message still has the keys
// path, dir and fileType.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// What closing a pristine untitled tab needs: it leaves the list and the panes, the page drops
// its view, and another tab shows when it was the active one.
void remove_pristine_tab(Shell& shell, ShellState& state, const std::string& tab_id) {
  const auto index = tab_index(state.tabs.tabs, tab_id);
  if (!index) return;
  const bool was_active = state.tabs.active == tab_id;
  (void)remove_tab_at(state.tabs, *index);
  // Taken before the tab leaves the panes, because normalize_layout needs the panes as they were;
  // with a single pane left there is nothing to even out.
  const std::vector<std::string> before = pane_ids(state.panes);
  remove_tab_from_panes(state.panes, tab_id);
  if (pane_count(state.panes) > 1) normalize_layout(state.panes, before);
  send_to_page(shell.editor, Json{{"type", "close"}, {"docId", tab_id}});
  schedule_settings_save(shell);
  if (state.tabs.tabs.empty()) {
    set_active_tab(state.tabs, std::nullopt);
  } else if (was_active) {
    auto next = focused_showing_tab(state.panes);
    // The tab that moved into the freed position, or the last one when the end was removed: index
    // 2 of three tabs leaves two, and min(2, 1) picks index 1.
    if (!next) next = state.tabs.tabs[std::min(*index, state.tabs.tabs.size() - 1)].id;
    show_tab(shell, state, *next);
  }
  send_tab_state(shell, state);
}

// Without a watcher the file simply goes unwatched. add_file_tab calls this while it holds the
// main lock, so the order is main lock, then watcher lock; code that takes both the other way
// round could deadlock.
void watch(Shell& shell, const std::string& path) {
  auto watcher = lock_watcher(shell);
  if (*watcher) watch_file(**watcher, path);
}

// Only these reach the user; every other failure is only logged.
bool is_shown_to_user(const ControlError& error) {
  return error.code == ErrorCode::FileTooLarge || error.code == ErrorCode::FileNotText ||
         error.translation_key == not_utf8_name_key;
}

}  // namespace

Json open_message(const Tab& tab, std::string_view text, const std::optional<Json>& recovery) {
  Json message = Json::object();
  message["type"] = "open";
  message["docId"] = tab.id;
  message["text"] = std::string(text);
  message["path"] = optional_text(tab.path);
  message["dir"] = optional_text(tab.path ? document_folder(*tab.path) : std::nullopt);
  message["mode"] = tab.mode;
  message["fileType"] = optional_text(tab.path ? lowercase_extension(*tab.path) : std::nullopt);
  message["tooLarge"] = tab.too_large;
  message["version"] = tab.version;
  if (tab.view_state) message["viewState"] = *tab.view_state;
  if (recovery) message["recovery"] = *recovery;
  return message;
}

std::optional<std::string> document_folder(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // A slash at position 0 is the root itself: "/a.md" gives "/", while "/" alone names no file and
  // gives none.
  if (slash == 0) return path.size() > 1 ? std::optional<std::string>("/") : std::nullopt;
  return std::string(path.substr(0, slash));
}

std::expected<std::string, ControlError> require_absolute_path(std::string_view path) {
  auto normal = path.starts_with('/') ? normalize_absolute_path(path) : std::nullopt;
  if (!normal) {
    return std::unexpected(control_error(ErrorCode::None, fmt::format("The path must be absolute: \"{}\".", path)));
  }
  return std::move(*normal);
}

std::expected<std::string, ControlError> open_path_in_tab(Shell& shell, std::string_view path, bool focus,
                                                          std::optional<Json> view_state,
                                                          std::optional<std::string_view> mode) {
  // Checked before the path is normalised, which would put U+FFFD in place of the bad bytes and
  // so name another file.
  if (!is_valid_utf8(path)) {
    return std::unexpected(control_error_from_key(not_utf8_name_key, {{"name", utf8_lossy(file_name_of(path))}}));
  }
  auto normal = require_absolute_path(path);
  if (!normal) return std::unexpected(std::move(normal.error()));
  if (mode) {
    // Refused before the lookup and the read, so a mode that does not suit the file neither
    // changes an open tab nor costs a read.
    if (auto refused = check_view_mode(*normal, *mode)) {
      return std::unexpected(control_error(ErrorCode::None, std::move(*refused)));
    }
  }
  {
    auto state = lock(shell.state);
    if (const Tab* open = find_tab_by_path(state->tabs.tabs, *normal)) {
      // Found and focused under one hold of the lock, so the tab cannot go in between.
      return focus_existing_tab(shell, *state, open->id, focus, mode);
    }
  }
  // The lock is released by now, so a slow disk does not hold up other users of the state. The
  // price is that the tab list may change meanwhile, which add_file_tab checks again.
  auto read = read_document_file(*normal);
  if (!read) return std::unexpected(control_error_from_io(read.error()));
  const auto size = file_size(*normal);
  return add_file_tab(shell, *normal, std::move(*read), size, focus, std::move(view_state), mode);
}

std::expected<std::string, ControlError> focus_existing_tab(Shell& shell, ShellState& state, std::string_view tab_id,
                                                            bool focus, std::optional<std::string_view> mode) {
  if (mode) {
    if (auto set = set_tab_view_mode(shell, state, tab_id, *mode); !set) return std::unexpected(std::move(set.error()));
  }
  if (focus) show_tab(shell, state, tab_id);
  // A copy, since tab_id may be a view of the id stored in the tab.
  return std::string(tab_id);
}

std::expected<std::string, ControlError> add_file_tab(Shell& shell, std::string_view path, DocumentRead read,
                                                      std::optional<std::uint64_t> size, bool focus,
                                                      std::optional<Json> view_state,
                                                      std::optional<std::string_view> mode) {
  auto state = lock(shell.state);
  if (const Tab* open = find_tab_by_path(state->tabs.tabs, path)) {
    // Another thread opened the file while this one read it.
    return focus_existing_tab(shell, *state, open->id, focus, mode);
  }
  std::optional<std::string> pristine;
  // Decided before the new tab is inserted, while the list still shows whether the untitled tab is
  // alone. Only the id is kept, as the list changes below.
  if (state->tabs.tabs.size() == 1 && is_pristine_untitled(state->tabs.tabs.front()))
    pristine = state->tabs.tabs.front().id;

  Tab tab = create_tab(state->tabs, std::string(path));
  const std::string text = record_disk_text(tab, std::move(read));
  tab.disk_size = size;

  // Taken out even when the caller brings a view state: remembered sizes are used once.
  auto remembered = take_closed_view_state(state->settings.closed_tables, path);
  tab.view_state = view_state ? std::move(view_state) : std::move(remembered);

  std::string chosen;
  if (mode) {
    // A mode given by the caller is remembered for the path; a save is scheduled when
    // remember_view_mode reports true. Without one, the stored mode applies, then the default for
    // the path.
    if (remember_view_mode(state->view_modes, path, *mode)) schedule_settings_save(shell);
    chosen = std::string(*mode);
  } else {
    chosen = stored_view_mode(state->view_modes, path).value_or(std::string(default_view_mode(path)));
  }
  (void)apply_tab_mode(tab, chosen);

  const std::optional<Json> recovery = disk_state_recovery(*state, tab.path);
  const std::string id = insert_tab(shell, *state, std::move(tab), text, recovery);
  watch(shell, std::string(path));

  if (focus) {
    // The new tab shows first, so the pristine one is no longer active when it is removed and
    // remove_pristine_tab has no successor to choose.
    show_tab(shell, *state, id);
    if (pristine) remove_pristine_tab(shell, *state, *pristine);
  } else if (!state->tabs.active) {
    show_tab(shell, *state, id);
  }
  schedule_settings_save(shell);
  send_tab_state(shell, *state);
  return id;
}

std::vector<std::string> open_paths(Shell& shell, std::span<const std::string> paths, bool focus,
                                    const ViewStatesByPath& view_states) {
  std::vector<std::string> ids;
  std::vector<std::string> messages;
  for (const std::string& path : paths) {
    std::optional<Json> view_state;
    // Looked up by path_key of the path as given, so the caller must have built the map with the
    // same function.
    if (const auto found = view_states.find(path_key(path)); found != view_states.end()) view_state = found->second;
    auto opened = open_path_in_tab(shell, path, focus, std::move(view_state), std::nullopt);
    if (opened) {
      ids.push_back(std::move(*opened));
      continue;
    }
    log::warn(log_target, "Cannot open {}: {}", utf8_lossy(path), opened.error().message);
    if (is_shown_to_user(opened.error())) messages.push_back(control_error_text(opened.error()));
  }
  if (!messages.empty()) {
    // The thread uses the shell held by the app state, not the caller's reference. When the app
    // state has no shell, the failures stay in the log only.
    if (auto owner = shell.app.try_state<Shell>()) {
      // The spawn function logs a thread that cannot start; the message is then not shown.
      (void)spawn_named_thread("tessaravine-message",
                               [owner, messages = std::move(messages)] { show_cannot_open(*owner, messages); });
    }
  }
  return ids;
}

void show_cannot_open(Shell& shell, std::span<const std::string> texts) {
  show_error_message(shell, translate("native.dialogs.cannot_open"), fmt::format("{}", fmt::join(texts, "\n\n")));
}

void show_cannot_open(Shell& shell, std::string_view text) {
  show_error_message(shell, translate("native.dialogs.cannot_open"), text);
}

}  // namespace tv::app
