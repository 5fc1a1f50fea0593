#include "app/shell/document_shell.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/start/start_tabs.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/documents/document_file.h"
#include "core/documents/pane_layout_json.h"
#include "core/documents/tab_write.h"
#include "core/settings/file_kinds.h"
#include "core/settings/view_modes.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";
// A table this long (in UTF-16 code units) is shown as plain text.
constexpr std::uint64_t table_length_limit = 350'000;

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

bool is_active(const ShellState& state, const Tab& tab) {
  return state.tabs.active == tab.id;
}

// Shows the tab in its pane, focuses that pane, makes it active and tells the page.
void show_tab(Shell& shell, ShellState& state, const std::string& id) {
  if (const Pane* held = pane_of_tab(state.panes, id)) {
    if (Pane* pane = find_pane(state.panes.root, held->id)) {
      pane->showing = id;
      state.panes.focused = pane->id;
    }
  }
  set_active_tab(state.tabs, id);
  send_to_page(shell.editor, Json{{"type", "show"}, {"docId", id}});
}

// The tab strip in the order the panes show the tabs; tabs in no pane keep their place at the end.
void order_tabs_by_panes(ShellState& state) {
  std::vector<std::string> order;
  for (const Pane* pane : collect_panes(state.panes.root)) {
    order.insert(order.end(), pane->tab_ids.begin(), pane->tab_ids.end());
  }
  std::ranges::stable_sort(state.tabs.tabs, {}, [&](const Tab& tab) {
    return static_cast<std::size_t>(std::ranges::find(order, tab.id) - order.begin());
  });
}

// The tab joins the list and the focused pane; the page learns of it.
std::string add_tab(Shell& shell, ShellState& state, Tab tab, std::string_view text, bool focus) {
  const std::string id = tab.id;
  send_to_page(shell.editor, open_message(tab, text, recovery_offer(state, tab)));
  state.tabs.tabs.push_back(std::move(tab));
  add_tab_to_focused_pane(state.panes, id);
  order_tabs_by_panes(state);
  if (focus || !state.tabs.active) show_tab(shell, state, id);
  return id;
}

void watch(Shell& shell, const std::string& path) {
  auto watcher = lock_watcher(shell);
  if (*watcher) watch_file(**watcher, path);
}

// Opens one path; the id of its tab, or none when it fails (logged).
std::optional<std::string> open_path(Shell& shell, const std::string& path, bool focus,
                                     const ViewStatesByPath& view_states) {
  auto focus_open_tab = [&](ShellState& state) -> std::optional<std::string> {
    const Tab* open = find_tab_by_path(state.tabs.tabs, path);
    if (!open) return std::nullopt;
    const std::string id = open->id;
    if (focus) {
      show_tab(shell, state, id);
      schedule_settings_save(shell);
      send_tab_state(shell, state);
    }
    return id;
  };
  {
    auto state = lock(shell.state);
    if (auto id = focus_open_tab(*state)) return id;
  }

  auto read = read_document_file(path);
  if (!read) {
    log::warn(log_target, "Cannot open {}: {}", path, control_error_from_io(read.error()).message);
    return std::nullopt;
  }

  std::string id;
  {
    auto state = lock(shell.state);
    if (auto open = focus_open_tab(*state)) return open;
    Tab tab = create_tab(state->tabs, path);
    if (auto mode = stored_view_mode(state->view_modes, path)) tab.mode = *mode;
    const std::string text = record_disk_text(tab, std::move(*read));
    if (tab.mode == "table" && tab.utf16_len > table_length_limit) {
      tab.mode = "plain";
      tab.too_large = true;
    }
    if (auto state_of_view = view_states.find(path_key(path)); state_of_view != view_states.end()) {
      tab.view_state = state_of_view->second;
    }
    id = add_tab(shell, *state, std::move(tab), text, focus);
    schedule_settings_save(shell);
    send_tab_state(shell, *state);
  }
  watch(shell, path);
  return id;
}

}  // namespace

Json tab_descriptor(const Tab& tab, bool active) {
  Json descriptor = Json::object();
  descriptor["tabId"] = tab.id;
  descriptor["path"] = optional_text(tab.path);
  descriptor["title"] = tab_display_name(tab);
  descriptor["dirty"] = tab.dirty;
  descriptor["active"] = active;
  descriptor["deletedOnDisk"] = tab.deleted_on_disk;
  descriptor["mode"] = tab.mode;
  descriptor["tooLarge"] = tab.too_large;
  return descriptor;
}

Json open_message(const Tab& tab, std::string_view text, const std::optional<Json>& recovery) {
  Json message = Json::object();
  message["type"] = "open";
  message["docId"] = tab.id;
  message["text"] = std::string(text);
  message["path"] = optional_text(tab.path);
  message["dir"] = optional_text(tab_folder(tab));
  message["mode"] = tab.mode;
  message["fileType"] = optional_text(tab.path ? lowercase_extension(*tab.path) : std::nullopt);
  message["tooLarge"] = tab.too_large;
  message["version"] = tab.version;
  if (tab.view_state) message["viewState"] = *tab.view_state;
  if (recovery) message["recovery"] = *recovery;
  return message;
}

std::optional<Json> recovery_offer(const ShellState& state, const Tab& tab) {
  if (!tab.path) return std::nullopt;
  const auto kept = state.kept_edits.find(path_key(*tab.path));
  if (kept == state.kept_edits.end()) return std::nullopt;
  const UnsavedDoc& doc = kept->second;
  Json offer = Json::object();
  offer["text"] = doc.text;
  offer["cause"] = doc.cause ? Json(std::string(unsaved_cause_name(*doc.cause))) : Json(nullptr);
  return offer;
}

void send_tab_state(Shell& shell, ShellState& state) {
  Json tabs = Json::array();
  for (const Tab& tab : state.tabs.tabs) tabs.push_back(tab_descriptor(tab, is_active(state, tab)));
  Json message = Json::object();
  message["type"] = "tabState";
  message["tabs"] = std::move(tabs);
  message["activeTabId"] = optional_text(state.tabs.active);
  message["layout"] = layout_to_page_json(state.panes.root);
  {
    auto last = lock(shell.last_tab_state);
    if (*last == message) return;
    *last = message;
  }
  send_to_page(shell.editor, std::move(message));
}

void sync_active_tab(Shell& shell, ShellState& state) {
  order_tabs_by_panes(state);
  if (auto showing = focused_showing_tab(state.panes); showing && state.tabs.active != showing) {
    show_tab(shell, state, *showing);
  }
  schedule_settings_save(shell);
  send_tab_state(shell, state);
}

std::vector<std::string> open_paths(Shell& shell, std::span<const std::string> paths, bool focus,
                                    const ViewStatesByPath& view_states) {
  std::vector<std::string> ids;
  for (const std::string& path : paths) {
    if (auto id = open_path(shell, path, focus, view_states)) ids.push_back(std::move(*id));
  }
  return ids;
}

void activate_tab(Shell& shell, std::string_view tab_id) {
  auto state = lock(shell.state);
  if (!find_tab(state->tabs.tabs, tab_id)) return;
  show_tab(shell, *state, std::string(tab_id));
  schedule_settings_save(shell);
  send_tab_state(shell, *state);
}

std::string open_untitled_tab(Shell& shell, bool focus) {
  auto state = lock(shell.state);
  Tab tab = create_tab(state->tabs, std::nullopt);
  tab.mode = "markdown";
  const std::string id = add_tab(shell, *state, std::move(tab), "", focus);
  schedule_settings_save(shell);
  send_tab_state(shell, *state);
  return id;
}

std::optional<UnsavedDoc> kept_edits_insert(std::map<std::string, UnsavedDoc>& kept_edits, std::string key,
                                            UnsavedDoc doc) {
  std::optional<UnsavedDoc> replaced;
  if (auto found = kept_edits.find(key); found != kept_edits.end()) replaced = std::move(found->second);
  kept_edits.insert_or_assign(std::move(key), std::move(doc));
  return replaced;
}

std::string add_recovered_tab(Shell& shell, ShellState& state, const UnsavedDoc& doc, std::optional<Json> view_state,
                              bool focus) {
  Tab tab = create_tab(state.tabs, std::nullopt);
  tab.title = doc.name;
  tab.unsaved_key = doc.key;
  tab.recovered_from = doc.recovered_from;
  if (!check_view_mode(std::nullopt, doc.mode)) tab.mode = doc.mode;
  // The tab holds its text as the page got it, so that a page that loads again gets it too.
  tab.disk_text = doc.text;
  tab.utf16_len = utf16_length(doc.text);
  tab.had_text = !doc.text.empty();
  tab.dirty = !doc.text.empty();
  tab.view_state = std::move(view_state);
  const std::string id = add_tab(shell, state, std::move(tab), doc.text, focus);
  schedule_settings_save(shell);
  send_tab_state(shell, state);
  return id;
}

std::expected<void, ControlError> open_kept_edits_separately(Shell& shell, std::string_view path, bool focus) {
  UnsavedDoc doc;
  {
    auto state = lock(shell.state);
    const auto kept = state->kept_edits.find(path_key(path));
    if (kept == state->kept_edits.end()) {
      return std::unexpected(control_error(ErrorCode::None, fmt::format("No kept edits for {}.", path)));
    }
    const std::string from = kept->second.recovered_from.value_or(std::string(path));
    auto taken = [&](const std::string& name) {
      return std::ranges::any_of(state->tabs.tabs, [&](const Tab& tab) { return !tab.path && tab.title == name; });
    };
    std::size_t number = 1;
    std::string name = recovered_name(from, number);
    while (taken(name)) name = recovered_name(from, ++number);
    doc = detach_unsaved_doc(kept->second, std::move(name));
    state->kept_edits.erase(kept);
  }
  // The text gets its tab even when the store refuses it: it is still in memory, and the copy
  // it came from stays in the store.
  auto stored = [&] {
    auto writing = lock(shell.write_lock);
    return store_unsaved(shell.unsaved_dir, doc);
  }();
  {
    auto state = lock(shell.state);
    add_recovered_tab(shell, *state, doc, std::nullopt, focus);
  }
  if (!stored) {
    return std::unexpected(control_error(ErrorCode::None, fmt::format("Cannot store the copy {} as an untitled tab: {}",
                                                                      doc.key, stored.error().display())));
  }
  return {};
}

}  // namespace tv::app
