/*
 * Turns the JSON parameters of each tab request into calls on the shell, and answers with JSON or
 * a ControlError. A handler that acts on an existing tab settles the tab id first and stops at the
 * first error, so nothing is changed for a bad request. The state shared by all of them is
 * shell.state, read under its lock. Most operations are called with that lock released, and it is
 * taken again for the answer, so the tab has to be looked up anew by id. control_set_view_mode
 * instead passes the locked state on.
 */
#include "app/agents/tab_methods.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/agents/control_params.h"
#include "app/shell/close_tab.h"
#include "app/shell/new_sheet.h"
#include "app/shell/open_documents.h"
#include "app/shell/rename_tab_file.h"
#include "app/shell/save.h"
#include "app/shell/tabs_panes.h"
#include "app/window/window_actions.h"
#include "core/agents/agent_permissions.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/documents/new_files.h"
#include "core/documents/pane_layout.h"
#include "core/documents/tab.h"

namespace tv::app {

namespace {

// The success type is left open: the bare std::unexpected converts to whichever expected the
// caller returns.
std::unexpected<ControlError> refuse(std::string message, ErrorCode code = ErrorCode::None) {
  return std::unexpected(control_error(code, std::move(message)));
}

// A member of the wrong type counts as absent, not as an error: with {"tabId": 7}
// control_resolve_tab goes on to `path` and then to the active tab. An empty string does count as
// given.
std::optional<std::string> text_member(const Json& params, std::string_view name) {
  const auto found = params.find(name);
  if (found == params.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Json optional_json(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// {tab: the descriptor}, read under the main lock; the tab may have closed since.
std::expected<Json, ControlError> tab_result(Shell& shell, const std::string& id) {
  auto state = lock(shell.state);
  const Tab* tab = find_tab(state->tabs.tabs, id);
  if (!tab) return refuse(fmt::format("No tab with id \"{}\".", id), ErrorCode::NoSuchTab);
  return Json{{"tab", tab_descriptor(*tab, state->tabs.active == id)}};
}

// The folders come first because a file cannot be made in a missing one. If the file then fails,
// the folders already made stay; nothing here removes them.
std::expected<void, ControlError> create_with_folders(const std::string& path) {
  if (const auto folder = document_folder(path)) {
    if (auto made = create_folder_chain(*folder); !made) return std::unexpected(control_error_from_io(made.error()));
  }
  if (auto made = create_file_if_missing(path); !made) return std::unexpected(control_error_from_io(made.error()));
  return {};
}

// Takes no lock itself: the caller must hold the main lock until this returns, since it walks
// pointers into the pane tree.
Json pane_list(const ShellState& state) {
  Json panes = Json::array();
  for (const Pane* pane : collect_panes(state.panes.root)) {
    Json entry = Json::object();
    entry["position"] = describe_pane_place(state.panes, pane->id);
    entry["active"] = pane->id == state.panes.focused;
    entry["showingTabId"] = optional_json(pane->showing);
    entry["tabIds"] = pane->tab_ids;
    panes.push_back(std::move(entry));
  }
  return panes;
}

}  // namespace

std::expected<Json, ControlError> control_resolve_tab(Shell& shell, const Json& params) {
  const auto by_id = text_member(params, "tabId");
  std::optional<std::string> by_path;
  // `path` is read only without a `tabId`, so a relative path beside an id is ignored instead of
  // refused.
  if (!by_id) {
    by_path = text_member(params, "path");
    if (by_path) {
      if (!by_path->starts_with('/')) return refuse("Parameter path must be an absolute path.");
      // A path that cannot be normalized is still looked up as it was given. This runs before the
      // lock is taken, which keeps the hold short.
      if (auto normal = normalize_absolute_path(*by_path)) by_path = std::move(*normal);
    }
  }
  auto state = lock(shell.state);
  const Tab* tab = nullptr;
  // The first parameter given decides alone: an unknown `tabId` answers nulls and does not fall
  // back to `path` or the active tab.
  if (by_id) {
    tab = find_tab(state->tabs.tabs, *by_id);
  } else if (by_path) {
    tab = find_tab_by_path(state->tabs.tabs, *by_path);
  } else {
    tab = active_tab(state->tabs);
  }
  Json result = Json::object();
  if (!tab) {
    result["tabId"] = nullptr;
    result["path"] = nullptr;
    result["title"] = nullptr;
    return result;
  }
  // The permission is asked about only for a lookup by id; the active tab, like one found by path,
  // is described either way.
  const bool described = !by_id || agent_permission_allowed(state->settings.agent_permissions, "tabs");
  result["tabId"] = tab->id;
  result["path"] = described ? optional_json(tab->path) : Json(nullptr);
  result["title"] = described ? Json(tab_display_name(*tab)) : Json(nullptr);
  return result;
}

std::expected<Json, ControlError> control_list_tabs(Shell& shell, const Json&) {
  auto state = lock(shell.state);
  Json tabs = Json::array();
  for (const Tab& tab : state->tabs.tabs) {
    Json entry = tab_descriptor(tab, state->tabs.active == tab.id);
    // A tab that is in no pane has no `pane` and `showing` members at all, where other absent
    // values here are written as null.
    if (const Pane* pane = pane_of_tab(state->panes, tab.id)) {
      entry["pane"] = describe_pane_place(state->panes, pane->id);
      entry["showing"] = pane->showing == tab.id;
    }
    tabs.push_back(std::move(entry));
  }
  Json result = Json::object();
  result["tabs"] = std::move(tabs);
  result["activeTabId"] = optional_json(state->tabs.active);
  result["panes"] = pane_list(*state);
  result["collapsed"] = state->panes.collapsed;
  return result;
}

std::expected<Json, ControlError> control_focus_tab(Shell& shell, const Json& params) {
  auto id = tab_id_param(shell, params);
  if (!id) return std::unexpected(std::move(id.error()));
  activate_tab(shell, *id);
  return Json{{"ok", true}};
}

std::expected<Json, ControlError> control_close_tab(Shell& shell, const Json& params) {
  auto id = tab_id_param(shell, params);
  if (!id) return std::unexpected(std::move(id.error()));
  const auto closed = try_close_tab(shell, *id, CloseBy::Agent);
  if (!closed) return std::unexpected(closed.error());
  // Staying open is an ordinary answer, so callers must read `ok`; the error branch above is for a
  // close that failed.
  return Json{{"ok", *closed == CloseOutcome::Closed}};
}

std::expected<Json, ControlError> control_save(Shell& shell, const Json& params) {
  auto id = tab_id_or_active_param(shell, params);
  if (!id) return std::unexpected(std::move(id.error()));
  // A `path` that is not a string reads as absent, so the tab is then saved to its own file.
  if (const auto path = text_member(params, "path")) {
    if (!path->starts_with('/')) return refuse(fmt::format("The path must be absolute: \"{}\".", *path));
    if (auto saved = save_as(shell, *id, *path, std::nullopt); !saved) return std::unexpected(std::move(saved.error()));
  } else if (auto saved = save_tab_to_file(shell, *id, false); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  // The path is read after the save because save as may have changed it. A tab that closed
  // meanwhile gives a null path but still `ok`, since the save itself succeeded.
  auto state = lock(shell.state);
  const Tab* tab = find_tab(state->tabs.tabs, *id);
  Json result = Json::object();
  result["ok"] = true;
  result["path"] = tab ? optional_json(tab->path) : Json(nullptr);
  return result;
}

std::expected<Json, ControlError> control_rename(Shell& shell, const Json& params) {
  auto id = tab_id_param(shell, params);
  if (!id) return std::unexpected(std::move(id.error()));
  const auto name = text_member(params, "name");
  if (!name) return refuse("Parameter name is required (a file name, not a path).");
  if (auto renamed = rename_tab_file(shell, *id, *name); !renamed) return std::unexpected(std::move(renamed.error()));
  return tab_result(shell, *id);
}

std::expected<Json, ControlError> control_new(Shell& shell, const Json& params) {
  const FocusParams focus = focus_params(params);
  std::string id;
  if (const auto given = text_member(params, "path")) {
    auto path = require_absolute_path(*given);
    if (!path) return std::unexpected(std::move(path.error()));
    // lstat does not follow links, so a dangling symlink also counts as existing and no file is
    // made through it.
    if (sys::lstat(*path)) return refuse(fmt::format("{} already exists. Use open to show it.", *path));
    if (auto made = create_with_folders(*path); !made) return std::unexpected(std::move(made.error()));
    auto opened = open_path_in_tab(shell, *path, focus.focus, std::nullopt, std::nullopt);
    if (!opened) return std::unexpected(std::move(opened.error()));
    id = std::move(*opened);
  } else {
    // The temporary lock ends with this statement, so the calls below run without it; only the
    // copied bool is kept.
    const bool ask = lock(shell.state)->settings.new_sheet.location == "ask";
    id = ask ? open_untitled_tab(shell, focus.focus) : new_sheet(shell, focus.focus);
  }
  if (focus.front) activate_main_window(shell.app);
  return tab_result(shell, id);
}

std::expected<Json, ControlError> control_set_view_mode(Shell& shell, const Json& params) {
  auto id = tab_id_or_active_param(shell, params);
  if (!id) return std::unexpected(std::move(id.error()));
  auto mode = view_mode_param(params);
  if (!mode) return std::unexpected(std::move(mode.error()));
  // Two layers: the outer expected fails for a mode that was refused, the inner optional is empty
  // when none was given.
  if (!*mode) {
    return std::unexpected(control_error(ErrorCode::None, "Parameter mode is required: markdown, plain, or table."));
  }
  // One hold covers both the change and the lookup, so the descriptor shows the mode just set.
  auto state = lock(shell.state);
  if (auto set = set_tab_view_mode(shell, *state, *id, **mode); !set) return std::unexpected(std::move(set.error()));
  const Tab* tab = find_tab(state->tabs.tabs, *id);
  return Json{{"tab", tab_descriptor(*tab, state->tabs.active == *id)}};
}

}  // namespace tv::app
