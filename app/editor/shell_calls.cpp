#include "app/editor/shell_calls.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/agents/control_methods.h"
#include "app/agents/control_params.h"
#include "app/agents/skills.h"
#include "app/framework/clipboard.h"
#include "app/framework/opener.h"
#include "app/settings/settings_messages.h"
#include "app/settings/settings_update.h"
#include "app/shell/close_tab.h"
#include "app/shell/dialogs.h"
#include "app/shell/document_shell.h"
#include "app/shell/dropped_files.h"
#include "app/shell/new_sheet.h"
#include "app/shell/notices.h"
#include "app/shell/reopen_closed_tab.h"
#include "app/shell/save.h"
#include "app/shell/tabs_panes.h"
#include "app/spell/spell_jobs.h"
#include "app/start/privacy_notice.h"
#include "app/updates/update_command.h"
#include "app/window/menu_bar.h"
#include "app/window/window_actions.h"
#include "core/agents/agent_permissions.h"
#include "core/agents/agent_tables.h"
#include "core/base/log.h"
#include "core/base/unicode.h"
#include "core/base/url.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

using CallResult = std::expected<Json, ControlError>;

// The name of the window framework this host is built on, as the page's errors name it.
constexpr std::string_view framework_word = "GTK";
constexpr std::string_view log_target = "tessaravine_lib::web";

std::unexpected<ControlError> refuse(std::string message) {
  return std::unexpected(control_error(ErrorCode::None, std::move(message)));
}

Json ok() {
  return Json{{"ok", true}};
}

// A member that must be a string; "Parameter {name} is required." otherwise.
std::expected<std::string, ControlError> required_text(const Json& params, std::string_view name) {
  const auto found = params.find(name);
  if (found == params.end() || !found->is_string()) return refuse(fmt::format("Parameter {} is required.", name));
  return found->get<std::string>();
}

// A member read as text, the empty text when it is missing or no string.
std::string text_or_empty(const Json& params, std::string_view name) {
  const auto found = params.find(name);
  return found != params.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// ---- Saving ------------------------------------------------------------------------------------

// `save` {tabId}: the named tab, else the active one, saved as the user. The outcome of a save to
// the tab's own file: {ok: true} saved, {ok: false} not saved (the tab keeps its error),
// {ok: false, changedOnDisk: true} when another program's change came first and the tab took it.
CallResult save_call(Shell& shell, const Json& params) {
  auto tab_id = tab_id_or_active(shell, params);
  if (!tab_id) return std::unexpected(std::move(tab_id.error()));
  bool untitled = false;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, *tab_id);
    untitled = tab && !tab->path;
  }
  if (untitled) return Json{{"ok", save_as_flow(shell, *tab_id).has_value()}};
  // A tab that closed meanwhile is the save's own "no such tab" error.
  auto saved = save_tab_to_file(shell, *tab_id, true);
  if (!saved) return std::unexpected(std::move(saved.error()));
  switch (*saved) {
    case SaveStatus::Saved:
      return ok();
    case SaveStatus::NotSaved:
      return Json{{"ok", false}};
    case SaveStatus::ChangedOnDisk:
      return Json{{"ok", false}, {"changedOnDisk", true}};
  }
  return Json{{"ok", false}};
}

// ---- Documents and tabs ----------------------------------------------------------------------

// {tab: the descriptor of the tab `id`, its `active` as it stands now}, or {tab: null} without one.
Json tab_result(Shell& shell, const std::optional<std::string>& id) {
  Json result = Json::object();
  result["tab"] = nullptr;
  if (!id) return result;
  auto state = lock(shell.state);
  if (const Tab* tab = find_tab(state->tabs.tabs, *id)) result["tab"] = tab_descriptor(*tab, state->tabs.active == *id);
  return result;
}

CallResult new_call(Shell& shell, const Json&) {
  return tab_result(shell, new_document(shell));
}

Json close_result(CloseOutcome outcome) {
  switch (outcome) {
    case CloseOutcome::Closed:
      return ok();
    case CloseOutcome::LeftOpen:
      break;
    case CloseOutcome::LeftOpenAfterOutsideChange:
      return Json{{"ok", false}, {"changedOnDisk", true}};
  }
  return Json{{"ok", false}};
}

CallResult close_tab_call(Shell& shell, const Json& params) {
  auto tab_id = require_tab_id(shell, params);
  if (!tab_id) return std::unexpected(std::move(tab_id.error()));
  auto closed = try_close_tab(shell, *tab_id, CloseBy::User);
  if (!closed) return std::unexpected(std::move(closed.error()));
  return close_result(*closed);
}

// Closes the others one by one in strip order, each with its questions. The user keeping one
// (Cancel) ends the run, so the tabs behind it stay open too; a tab that took an outside change
// instead of closing, or that closed meanwhile, lets the run go on.
CallResult close_other_tabs(Shell& shell, const Json& params) {
  auto keep = require_tab_id(shell, params);
  if (!keep) return std::unexpected(std::move(keep.error()));
  std::vector<std::string> others;
  {
    auto state = lock(shell.state);
    for (const Tab& tab : state->tabs.tabs) {
      if (tab.id != *keep) others.push_back(tab.id);
    }
  }
  for (const std::string& id : others) {
    auto closed = try_close_tab(shell, id, CloseBy::User);
    if (!closed) return std::unexpected(std::move(closed.error()));
    if (*closed == CloseOutcome::LeftOpen && find_tab(lock(shell.state)->tabs.tabs, id)) break;
  }
  return ok();
}

// The tab opened, shown as the active one; null when nothing new came to the front.
CallResult reopen_closed_tab_call(Shell& shell, const Json&) {
  const auto before = lock(shell.state)->tabs.active;
  (void)reopen_closed_tab(shell);
  const auto after = lock(shell.state)->tabs.active;
  return tab_result(shell, after != before ? after : std::nullopt);
}

CallResult file_drop_place(Shell& shell, const Json& params) {
  auto drop_id = required_text(params, "dropId");
  if (!drop_id) return std::unexpected(std::move(drop_id.error()));
  const auto index = read_index(params);
  std::optional<std::string> pane_id;
  if (const auto found = params.find("paneId"); found != params.end() && found->is_string()) {
    pane_id = found->get<std::string>();
  }
  auto side = read_side(params);
  if (!side) return std::unexpected(std::move(side.error()));
  return Json{{"ok", place_file_drop(shell, *drop_id, std::move(pane_id), *side, index)}};
}

// The file manager shows the file selected; where the desktop has none that offers it, the
// folder opens in the default application for folders.
CallResult reveal_in_folder(Shell& shell, const Json& params) {
  auto tab_id = require_tab_id(shell, params);
  if (!tab_id) return std::unexpected(std::move(tab_id.error()));
  std::optional<std::string> path;
  {
    auto state = lock(shell.state);
    if (const Tab* tab = find_tab(state->tabs.tabs, *tab_id)) path = tab->path;
  }
  if (!path) return refuse("The tab has no file yet.");
  const auto opener = shell.app.plugin<tvfw::OpenerPlugin>();
  if (!opener) return refuse("No opener is set up.");
  if (auto shown = opener->reveal_path(*path); !shown) return refuse(std::move(shown.error()));
  return ok();
}

// ---- Tabs and panes -------------------------------------------------------------------------

CallResult tab_order(Shell& shell, const Json& params) {
  std::vector<std::string> order;
  if (const auto found = params.find("order"); found != params.end() && found->is_array()) {
    for (const Json& id : *found) {
      if (id.is_string()) order.push_back(id.get<std::string>());
    }
  }
  const auto wanted = params.find("activeTabId");
  auto state = lock(shell.state);
  sort_pane_tabs(state->panes.root, order);
  sort_tabs_by_panes(*state);
  schedule_settings_save(shell);
  if (wanted != params.end() && wanted->is_string() && state->tabs.active != wanted->get<std::string>() &&
      find_tab(state->tabs.tabs, wanted->get<std::string>())) {
    show_tab(shell, *state, wanted->get<std::string>());
  } else {
    send_tab_state(shell, *state);
  }
  return ok();
}

CallResult pane_focus(Shell& shell, const Json& params) {
  auto pane_id = required_text(params, "paneId");
  if (!pane_id) return std::unexpected(std::move(pane_id.error()));
  auto state = lock(shell.state);
  if (auto focused = focus_pane(state->panes, *pane_id); !focused) return std::unexpected(std::move(focused.error()));
  sync_active_tab(shell, *state);
  return ok();
}

CallResult pane_sizes(Shell& shell, const Json& params) {
  auto split_id = required_text(params, "splitId");
  if (!split_id) return std::unexpected(std::move(split_id.error()));
  std::vector<double> sizes;
  if (const auto found = params.find("sizes"); found != params.end() && found->is_array()) {
    for (const Json& size : *found) {
      sizes.push_back(size.is_number() ? size.get<double>() : std::numeric_limits<double>::quiet_NaN());
    }
  }
  auto state = lock(shell.state);
  if (auto set = set_split_sizes(state->panes, *split_id, sizes); !set) return std::unexpected(std::move(set.error()));
  sync_active_tab(shell, *state);
  return ok();
}

// The page reports how it draws the panes; the flag is for those who ask (the tab list of the
// control methods), so nothing is sent or saved.
CallResult panes_collapsed(Shell& shell, const Json& params) {
  const auto found = params.find("collapsed");
  const bool collapsed = found != params.end() && *found == Json(true);
  lock(shell.state)->panes.collapsed = collapsed;
  return ok();
}

CallResult pane_move_tab(Shell& shell, const Json& params) {
  auto tab_id = require_tab_id(shell, params);
  if (!tab_id) return std::unexpected(std::move(tab_id.error()));
  auto pane_id = required_text(params, "paneId");
  if (!pane_id) return std::unexpected(std::move(pane_id.error()));
  const auto index = read_index(params);
  auto side = read_side(params);
  if (!side) return std::unexpected(std::move(side.error()));
  auto state = lock(shell.state);
  if (auto moved = move_tab(state->panes, *tab_id, *pane_id, *side, index, true); !moved) {
    return std::unexpected(std::move(moved.error()));
  }
  sync_active_tab(shell, *state);
  return ok();
}

// ---- Kept edits ------------------------------------------------------------------------------

CallResult recovery_action_call(Shell& shell, const Json& params) {
  auto tab_id = require_tab_id(shell, params);
  if (!tab_id) return std::unexpected(std::move(tab_id.error()));
  if (auto done = recovery_action(shell, *tab_id, text_or_empty(params, "action")); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return ok();
}

// ---- The window, the clipboard and links ------------------------------------------------------

std::optional<tvfw::WindowEdge> edge_of(std::string_view name) {
  using tvfw::WindowEdge;
  static constexpr std::array<std::pair<std::string_view, WindowEdge>, 8> edges{{
      {"n", WindowEdge::North},
      {"ne", WindowEdge::NorthEast},
      {"e", WindowEdge::East},
      {"se", WindowEdge::SouthEast},
      {"s", WindowEdge::South},
      {"sw", WindowEdge::SouthWest},
      {"w", WindowEdge::West},
      {"nw", WindowEdge::NorthWest},
  }};
  for (const auto& [edge_name, edge] : edges) {
    if (edge_name == name) return edge;
  }
  return std::nullopt;
}

// The window framework carries each request out on the main thread; this thread waits for it.
CallResult window_command(Shell& shell, const Json& params) {
  const std::string action = text_or_empty(params, "action");
  if (action == "close" || action == "minimize" || action == "maximize" || action == "restore" ||
      action == "startDrag") {
    const auto window = main_window(shell.app);
    if (!window) return ok();
    tvfw::Result<void> done;
    if (action == "close") {
      // As the window manager's close button: the window events hold the window open for the
      // quit work, which keeps the tabs for the next start.
      done = window->close();
    } else if (action == "minimize") {
      done = window->minimize();
    } else if (action == "maximize") {
      done = window->maximize();
    } else if (action == "restore") {
      done = window->unmaximize();
    } else {
      done = window->start_dragging();
    }
    if (!done) log::warn(log_target, "Window command {} failed: {}", action, done.error());
    return ok();
  }
  if (action == "showMenu") {
    // The desktop offers no window menu to a window without its title bar; x and y go unused.
    return ok();
  }
  if (action == "startResize") {
    const auto edge = edge_of(text_or_empty(params, "edge"));
    if (!edge) return refuse("Parameter edge must be n, ne, e, se, s, sw, w, or nw.");
    const auto window = main_window(shell.app);
    if (!window) return refuse("The window is not open.");
    if (auto started = window->start_resizing(*edge); !started) return refuse(std::move(started.error()));
    return ok();
  }
  return refuse(fmt::format("Unknown window action \"{}\".", action));
}

CallResult clipboard_read(Shell& shell, const Json&) {
  std::optional<std::string> text;
  std::optional<std::string> html;
  if (const auto clipboard = shell.app.plugin<tvfw::ClipboardPlugin>()) {
    text = clipboard->read_text();
    html = kept_clipboard_html(clipboard->read_html());
  }
  Json result = Json::object();
  result["text"] = text.value_or("");
  result["html"] = html ? Json(std::move(*html)) : Json(nullptr);
  return result;
}

// C0 and C1 controls and the backslash: a browser would drop or bend them, so the link opened
// would not be the one that was shown.
bool holds_refused_character(std::string_view target) {
  for (std::size_t pos = 0; pos < target.size();) {
    const auto c = decode_utf8(target, pos);
    if (!c || *c <= 0x1F || *c == U'\\' || (*c >= 0x7F && *c <= 0x9F)) return true;
  }
  return false;
}

CallResult open_external(Shell& shell, const Json& params) {
  const std::string target = text_or_empty(params, "target");
  const auto refused = [] { return refuse("openExternal takes an https link or the language settings only."); };
  if (holds_refused_character(target)) return refused();
  const auto url = parse_url(target);
  if (!url || url->scheme != "https" || url->host.empty()) return refused();
  const auto opener = shell.app.plugin<tvfw::OpenerPlugin>();
  if (!opener) return refuse("No opener is set up.");
  if (auto opened = opener->open_url(url->href()); !opened) return refuse(std::move(opened.error()));
  return ok();
}

CallResult read_notices_call(Shell&, const Json&) {
  auto text = read_notices(notice_folders());
  if (!text) return std::unexpected(std::move(text.error()));
  return Json{{"text", std::move(*text)}};
}

// ---- Control method bodies --------------------------------------------------------------------

CallResult focus_tab(Shell& shell, const Json& params) {
  return run_control_method(shell, ControlMethod::FocusTab, params);
}

CallResult set_view_mode(Shell& shell, const Json& params) {
  return run_control_method(shell, ControlMethod::SetViewMode, params);
}

CallResult set_theme(Shell& shell, const Json& params) {
  return run_control_method(shell, ControlMethod::SetTheme, params);
}

CallResult set_content_width(Shell& shell, const Json& params) {
  return run_control_method(shell, ControlMethod::SetContentWidth, params);
}

CallResult rename(Shell& shell, const Json& params) {
  return run_control_method(shell, ControlMethod::Rename, params);
}

// ---- Settings ---------------------------------------------------------------------------------

CallResult get_settings(Shell& shell, const Json&) {
  return current_settings_json(shell);
}

// The page's folder for new sheets must lie on this computer, checked before any other key.
CallResult update_settings(Shell& shell, const Json& params) {
  if (new_sheet_folder_refused(params, *system_volume_probe())) {
    return std::unexpected(control_error_from_key("native.web.new_sheets_can_only_be"));
  }
  return apply_settings_update(shell, params, true);
}

// Every switch is checked before any is set, so a refused call changes nothing; the stored
// permissions always list all keys, so a later default cannot change what the user saw.
CallResult set_agent_permissions(Shell& shell, const Json& params) {
  auto state = lock(shell.state);
  const Json old = effective_agent_permissions(state->settings.agent_permissions);
  Json changed = old;
  for (const auto& [key, value] : params.items()) {
    if (!find_agent_permission(key)) {
      std::vector<std::string_view> keys;
      for (const AgentPermission& permission : agent_permission_table) keys.push_back(permission.key);
      return refuse(fmt::format("Unknown agent action \"{}\". Use {}.", key, fmt::join(keys, ", ")));
    }
    if (!value.is_boolean()) return refuse(fmt::format("The switch of {} must be true or false.", key));
    changed[key] = value;
  }
  if (changed != old) {
    state->settings.agent_permissions = std::move(changed);
    broadcast_settings_changed(shell, *state);
  }
  return settings_json(shell, *state);
}

// ---- Agent skill files (the settings dialog's agents section) ---------------------------------

CallResult agents_info_call(Shell&, const Json&) {
  return agents_info();
}

CallResult agent_connect_shell_call(Shell&, const Json& params) {
  return agent_connect_call(params);
}

// ---- Updates -----------------------------------------------------------------------------------

CallResult update_command_call(Shell& shell, const Json& params) {
  // The jobs outlive this call, so they hold the shell by its shared owner.
  const auto owner = shell.app.try_state<Shell>();
  if (!owner) return refuse("The application is still starting.");
  return update_command(owner, params);
}

// ---- The applications menu ----------------------------------------------------------------------

CallResult app_menu(Shell&, const Json& params) {
  const auto found = params.find("action");
  return app_menu_action(found != params.end() && found->is_string() ? found->get<std::string>() : "status");
}

// ---- Native dialogs -----------------------------------------------------------------------------

// Several files unless `multiple` is exactly false; the chosen files open, and the answer names
// them all, also those that could not open (open_paths tells the user of those).
CallResult open_dialog(Shell& shell, const Json& params) {
  const auto found = params.find("multiple");
  const bool multiple = found == params.end() || *found != Json(false);
  const std::vector<std::string> paths = pick_files_to_open(shell, multiple);
  if (!paths.empty()) (void)open_paths(shell, paths, true, {});
  return Json{{"paths", paths}};
}

CallResult save_dialog(Shell& shell, const Json& params) {
  auto tab_id = require_tab_id(shell, params);
  if (!tab_id) return std::unexpected(std::move(tab_id.error()));
  const auto path = save_as_flow(shell, *tab_id);
  return Json{{"path", path ? Json(*path) : Json(nullptr)}};
}

CallResult folder_dialog(Shell& shell, const Json& params) {
  std::optional<std::string> start;
  if (const auto found = params.find("defaultPath"); found != params.end() && found->is_string()) {
    start = found->get<std::string>();
  }
  const auto path = pick_folder(shell, std::move(start));
  return Json{{"path", path ? Json(*path) : Json(nullptr)}};
}

// ---- The dispatcher ---------------------------------------------------------------------------

using Method = CallResult (*)(Shell&, const Json&);

struct Row {
  std::string_view name;
  Method run;
};

// The methods this host takes, in the order of the page's method list. The control methods
// among them (focusTab, setViewMode, setTheme, setContentWidth, rename) run the control method's
// own body with the page's parameters, without the agent permission rule.
constexpr std::array rows{
    Row{"new", &new_call},
    Row{"save", &save_call},
    Row{"closeTab", &close_tab_call},
    Row{"closeOtherTabs", &close_other_tabs},
    Row{"reopenClosedTab", &reopen_closed_tab_call},
    Row{"revealInFolder", &reveal_in_folder},
    Row{"tabOrder", &tab_order},
    Row{"paneFocus", &pane_focus},
    Row{"paneSizes", &pane_sizes},
    Row{"panesCollapsed", &panes_collapsed},
    Row{"paneMoveTab", &pane_move_tab},
    Row{"fileDropPlace", &file_drop_place},
    Row{"setViewMode", &set_view_mode},
    Row{"focusTab", &focus_tab},
    Row{"windowCommand", &window_command},
    Row{"clipboardRead", &clipboard_read},
    Row{"openExternal", &open_external},
    Row{"readNotices", &read_notices_call},
    Row{"agentsInfo", &agents_info_call},
    Row{"agentConnect", &agent_connect_shell_call},
    Row{"privacyNoticeSeen", &privacy_notice_seen},
    Row{"spellInfo", &spell_info_call},
    Row{"recoveryAction", &recovery_action_call},
    Row{"setTheme", &set_theme},
    Row{"setContentWidth", &set_content_width},
    Row{"rename", &rename},
    Row{"getSettings", &get_settings},
    Row{"updateSettings", &update_settings},
    Row{"setAgentPermissions", &set_agent_permissions},
    Row{"updateCommand", &update_command_call},
    Row{"appMenu", &app_menu},
    Row{"openDialog", &open_dialog},
    Row{"saveDialog", &save_dialog},
    Row{"folderDialog", &folder_dialog},
};

}  // namespace

std::expected<Json, ControlError> dispatch_shell_call(Shell& shell, std::string_view method, const Json& params) {
  // The page names the file of a new or saved tab through its own dialogs, never by a path.
  if ((method == "new" || method == "save") && params.contains("path")) {
    return refuse(fmt::format("The {} shell does not take {} with a path.", framework_word, method));
  }
  for (const Row& row : rows) {
    if (row.name == method) return row.run(shell, params);
  }
  return refuse(fmt::format("The {} shell does not take {}.", framework_word, method));
}

void run_shell_call(Shell& shell, const ShellCallJob& job) {
  auto result = dispatch_shell_call(shell, job.method, job.params);
  Json reply = Json::object();
  reply["type"] = "shellReply";
  reply["callId"] = job.call_id;
  if (result) {
    reply["result"] = std::move(*result);
  } else {
    reply["error"] = Json{{"message", control_error_text(result.error())}};
  }
  send_to_page_load(shell.editor, job.page_load, std::move(reply));
}

std::expected<std::string, ControlError> require_tab_id(Shell& shell, const Json& params) {
  return tab_id_param(shell, params);
}

std::expected<std::string, ControlError> tab_id_or_active(Shell& shell, const Json& params) {
  if (auto id = require_tab_id(shell, params)) return id;
  auto active = lock(shell.state)->tabs.active;
  if (!active) return std::unexpected(control_error(ErrorCode::NoSuchTab, "No tab is open."));
  return std::move(*active);
}

std::expected<std::optional<PaneSide>, ControlError> read_side(const Json& params) {
  const auto found = params.find("side");
  if (found == params.end() || found->is_null()) return std::nullopt;
  if (found->is_string()) {
    const std::string side = found->get<std::string>();
    if (side == "left") return PaneSide::Left;
    if (side == "right") return PaneSide::Right;
    if (side == "top") return PaneSide::Top;
    if (side == "bottom") return PaneSide::Bottom;
  }
  return refuse("Parameter side must be left, right, top, bottom, or null.");
}

std::optional<std::uint64_t> read_index(const Json& params) {
  const auto found = params.find("index");
  if (found == params.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_float()) {
    const double value = found->get<double>();
    // 2^64 itself is the first double past the range.
    if (value >= 0 && value < 18446744073709551616.0 && std::floor(value) == value) {
      return static_cast<std::uint64_t>(value);
    }
  }
  return std::nullopt;
}

std::optional<std::string> kept_clipboard_html(std::optional<std::string> html) {
  if (!html || html->size() > clipboard_html_limit || trim(*html).empty()) return std::nullopt;
  return html;
}

}  // namespace tv::app
