/*
 * Changes which tab is active, where tabs sit in the panes and how a tab is displayed, and tells
 * the page. The changes are made to the ShellState under the main lock, and showing, placing,
 * changing the mode or adding an untitled tab finishes with send_tab_state, which drops a state
 * equal to the last one sent. The panes decide the order of the tab strip, so adding or placing
 * tabs sorts the list again.
 */
#include "app/shell/tabs_panes.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "app/shell/edits.h"
#include "app/shell/open_documents.h"
#include "core/documents/pane_layout_json.h"
#include "core/settings/file_kinds.h"
#include "core/settings/view_modes.h"

namespace tv::app {

namespace {

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

ControlError no_such_tab(std::string_view tab_id) {
  return control_error(ErrorCode::NoSuchTab, fmt::format("No tab with id \"{}\".", tab_id));
}

}  // namespace

Json tab_descriptor(const Tab& tab, bool active) {
  // An untitled text has no file behind it, so any length above zero counts as unsaved even while
  // the dirty flag is off.
  const bool untitled_with_text = !tab.path && tab.utf16_len > 0;
  Json descriptor = Json::object();
  descriptor["tabId"] = tab.id;
  descriptor["path"] = optional_text(tab.path);
  descriptor["title"] = tab_display_name(tab);
  descriptor["dirty"] = tab.dirty || tab.error.has_value() || untitled_with_text;
  descriptor["active"] = active;
  descriptor["deletedOnDisk"] = tab.deleted_on_disk;
  descriptor["mode"] = tab.mode;
  descriptor["tooLarge"] = tab.too_large;
  return descriptor;
}

bool is_pristine_untitled(const Tab& tab) {
  // had_text rules out a tab whose text was typed and deleted again, although its length is back
  // to 0.
  return !tab.path && !tab.dirty && !tab.had_text && tab.utf16_len == 0 && !tab.unsaved_key;
}

void send_tab_state(Shell& shell, ShellState& state) {
  Json tabs = Json::array();
  for (const Tab& tab : state.tabs.tabs) tabs.push_back(tab_descriptor(tab, state.tabs.active == tab.id));
  Json message = Json::object();
  message["type"] = "tabState";
  message["tabs"] = std::move(tabs);
  message["activeTabId"] = optional_text(state.tabs.active);
  message["layout"] = layout_to_page_json(state.panes.root);
  auto last = lock(shell.last_tab_state);
  // Callers can end with this call even when show_tab has just made it, as open_untitled_tab does:
  // the second one finds an equal state and sends nothing.
  if (*last == message) return;
  *last = message;
  // Sent under the last-sent lock, so two senders cannot store one state and send the other.
  send_to_page(shell.editor, std::move(message));
}

void show_tab(Shell& shell, ShellState& state, std::string_view tab_id) {
  if (!find_tab(state.tabs.tabs, tab_id)) return;
  // An owned copy keeps the id usable if the caller's view points into the state changed below.
  const std::string id(tab_id);
  set_active_tab(state.tabs, id);
  // This lookup gives a const pane, so the pane is fetched again by id to change it. A tab that no
  // pane lists still becomes active, and the focus stays where it was.
  if (const Pane* held = pane_of_tab(state.panes, id)) {
    if (Pane* pane = find_pane(state.panes.root, held->id)) {
      pane->showing = id;
      state.panes.focused = pane->id;
    }
  }
  send_to_page(shell.editor, Json{{"type", "show"}, {"docId", id}});
  schedule_settings_save(shell);
  send_tab_state(shell, state);
}

void activate_tab(Shell& shell, std::string_view tab_id) {
  auto state = lock(shell.state);
  show_tab(shell, *state, tab_id);
}

bool apply_tab_mode(Tab& tab, std::string_view mode) {
  // The limit itself is allowed: 350,000 units stay a table, 350,001 show plain with the flag set.
  const bool too_large = mode == view_mode_table && tab.utf16_len > table_length_limit;
  const std::string_view shown = too_large ? view_mode_plain : mode;
  // The flag counts on its own. Asking for plain on an oversized table leaves the mode at plain
  // but clears the flag, and the page must hear of that.
  const bool changed = tab.mode != shown || tab.too_large != too_large;
  tab.mode = std::string(shown);
  tab.too_large = too_large;
  return changed;
}

Json mode_message(const Tab& tab) {
  Json message = Json::object();
  message["type"] = "mode";
  message["docId"] = tab.id;
  message["mode"] = tab.mode;
  message["fileType"] = optional_text(tab.path ? lowercase_extension(*tab.path) : std::nullopt);
  message["tooLarge"] = tab.too_large;
  return message;
}

std::expected<void, ControlError> set_tab_view_mode(Shell& shell, ShellState& state, std::string_view tab_id,
                                                    std::string_view mode) {
  Tab* tab = find_tab(state.tabs.tabs, tab_id);
  if (!tab) return std::unexpected(no_such_tab(tab_id));
  if (auto refused = check_view_mode(tab->path, mode)) {
    return std::unexpected(control_error(ErrorCode::None, std::move(*refused)));
  }
  // The requested mode is passed on here, not the shown one: for an oversized table that is table,
  // although the tab ends up plain.
  if (tab->path && remember_view_mode(state.view_modes, *tab->path, mode)) schedule_settings_save(shell);
  if (apply_tab_mode(*tab, mode)) {
    send_to_page(shell.editor, mode_message(*tab));
    // The stored copy of an untitled text carries its mode, so it must be written again.
    if (tab->unsaved_key) keep_unsaved_text(shell, state, tab->id, tab->disk_text.value_or(std::string()));
  }
  send_tab_state(shell, state);
  return {};
}

std::string insert_tab(Shell& shell, ShellState& state, Tab tab, std::string_view text,
                       const std::optional<Json>& recovery) {
  // Copied first, because the tab is moved into the list before the panes and the caller need its
  // id.
  const std::string id = tab.id;
  send_to_page(shell.editor, open_message(tab, text, recovery));
  state.tabs.tabs.push_back(std::move(tab));
  add_tab_to_focused_pane(state.panes, id);
  sort_tabs_by_panes(state);
  return id;
}

std::string open_untitled_tab(Shell& shell, bool focus) {
  auto state = lock(shell.state);
  Tab tab = create_tab(state->tabs, std::nullopt);
  tab.disk_text = std::string();
  tab.utf16_len = 0;
  (void)apply_tab_mode(tab, view_mode_markdown);
  const std::string id = insert_tab(shell, *state, std::move(tab), "", std::nullopt);
  // With no active tab the new one is shown even without focus, so the window has an active tab.
  if (focus || !state->tabs.active) show_tab(shell, *state, id);
  schedule_settings_save(shell);
  send_tab_state(shell, *state);
  return id;
}

void sort_tabs_by_panes(ShellState& state) {
  std::vector<Tab>& tabs = state.tabs.tabs;
  std::vector<Tab> sorted;
  sorted.reserve(tabs.size());
  // Marks the slots whose tab has been moved out, so an id listed twice is moved once. For tabs t1
  // to t4 and panes listing t3 and then t1, the loop takes t3, t1 and the rest follows as t2, t4.
  std::vector<bool> taken(tabs.size(), false);
  for (const Pane* pane : collect_panes(state.panes.root)) {
    for (const std::string& id : pane->tab_ids) {
      const auto index = tab_index(tabs, id);
      if (!index || taken[*index]) continue;
      taken[*index] = true;
      sorted.push_back(std::move(tabs[*index]));
    }
  }
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (!taken[i]) sorted.push_back(std::move(tabs[i]));
  }
  tabs = std::move(sorted);
}

void sync_active_tab(Shell& shell, ShellState& state) {
  sort_tabs_by_panes(state);
  // When no tab is showing in the focused pane, the active tab stays as it is.
  if (auto showing = focused_showing_tab(state.panes); showing && state.tabs.active != showing) {
    show_tab(shell, state, *showing);
  }
  schedule_settings_save(shell);
  send_tab_state(shell, state);
}

PaneResult place_tab(Shell& shell, std::span<const std::string> tab_ids, std::string_view pane_id,
                     std::optional<PaneSide> side, std::optional<std::uint64_t> index, bool focus) {
  auto state = lock(shell.state);
  PaneResult result;
  std::string target(pane_id);
  for (const std::string& id : tab_ids) {
    result = move_tab(state->panes, id, target, side, index, focus);
    // Leaves the loop but not the function, so the tabs already moved are still synced and
    // reported.
    if (!result) break;
    // The later tabs follow the first into its (perhaps new) pane, each after the one before.
    if (const Pane* holder = pane_of_tab(state->panes, id)) target = holder->id;
    // Only the first tab is placed beside the pane; a side kept for the later ones would ask for
    // another split each time.
    side.reset();
    // Starting from index 2, three tabs are asked for at 2, 3 and 4.
    if (index) ++*index;
  }
  sync_active_tab(shell, *state);
  return result;
}

}  // namespace tv::app
