/*
 * Opens a list of files as tabs for a control call, and can make missing files first and put the
 * tabs beside an open one. All parameters, the place included, are read and checked before the
 * first file is made or opened. After that come the opens in order, the move into the wanted pane,
 * the raising of the window and the descriptors. The state lock is taken in short blocks and is
 * free during the opens and the placing, so tabs are carried as ids and looked up again when
 * needed.
 */
#include "app/agents/open_method.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/agents/control_params.h"
#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "app/window/window_actions.h"
#include "core/agents/agent_permissions.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/documents/new_files.h"
#include "core/documents/pane_layout.h"
#include "core/settings/file_kinds.h"

namespace tv::app {

namespace {

// The result converts to the return type of whichever reader uses it, since all of them fail with
// a `ControlError`.
std::unexpected<ControlError> refuse(std::string message, ErrorCode code = ErrorCode::None) {
  return std::unexpected(control_error(code, std::move(message)));
}

std::expected<std::vector<std::string>, ControlError> paths_param(const Json& params) {
  const auto found = params.find("paths");
  if (found == params.end() || !found->is_array()) {
    return refuse("Parameter paths is required (an array of absolute paths).");
  }
  std::vector<std::string> paths;
  // One member of another type refuses the whole list. Order and duplicates are kept as given.
  for (const Json& path : *found) {
    if (!path.is_string()) return refuse("Each path must be a string.");
    paths.push_back(path.get<std::string>());
  }
  if (paths.empty()) return refuse("Parameter paths is empty.");
  return paths;
}

// The normalised path when it may be opened as asked.
std::expected<std::string, ControlError> validate_path(const std::string& given, bool create,
                                                       const std::optional<std::string>& mode) {
  // From here on the normalised path counts: "x/../gone.md" in a folder is looked up, and
  // reported, as "gone.md" in that folder.
  auto path = require_absolute_path(given);
  if (!path) return path;
  const auto info = sys::stat(*path);
  if (info && S_ISDIR(info->st_mode)) return refuse(fmt::format("The path is a folder: \"{}\".", *path));
  // With `create` a missing file passes. Whether it can really be made shows only later, in
  // `create_missing`.
  if (!info && !create) {
    return refuse(fmt::format("File not found: {}. Set create to true to make it.", *path), ErrorCode::FileNotFound);
  }
  if (mode) {
    if (auto refused = check_view_mode(*path, *mode)) return refuse(std::move(*refused));
  }
  return path;
}

// Holds an id and no pointer to the tab, because the lock is released between the check of the
// place and its use.
struct Place {
  std::string tab_id;
  std::optional<PaneSide> side;  // none: into the tab's own pane
};

// The outer optional says whether the word is known, the inner one whether it names a side. "up"
// gives an empty outer value, "with" a present outer value whose inner one is empty.
std::optional<std::optional<PaneSide>> side_of(const Json& side) {
  if (!side.is_string()) return std::nullopt;
  const std::string name = side.get<std::string>();
  if (name == "right") return PaneSide::Right;
  if (name == "left") return PaneSide::Left;
  if (name == "above") return PaneSide::Top;
  if (name == "below") return PaneSide::Bottom;
  // The inner type is spelled out because a plain `std::nullopt` would empty the outer optional
  // and make "with" an unknown word.
  if (name == "with") return std::optional<PaneSide>();
  return std::nullopt;
}

std::string open_tab_names(const ShellState& state) {
  std::vector<std::string> names;
  for (const Tab& tab : state.tabs.tabs) {
    names.push_back(tab.path ? *tab.path : fmt::format("{} ({})", tab_display_name(tab), tab.id));
  }
  return fmt::format("{}", fmt::join(names, ", "));
}

// The member `place`, read against the validated paths; none when absent or null.
std::expected<std::optional<Place>, ControlError> place_param(Shell& shell, const Json& params,
                                                              const std::vector<std::string>& paths) {
  const auto found = params.find("place");
  if (found == params.end() || found->is_null()) return std::nullopt;
  const Json& place = *found;
  if (!place.is_object()) return refuse("Parameter place must be an object with side, and tabId or path.");
  const auto side_member = place.find("side");
  const auto side = side_member == place.end() ? std::nullopt : side_of(*side_member);
  if (!side) return refuse("Parameter place.side must be right, left, above, below, or with.");

  const auto tab_id = place.find("tabId");
  const auto path = place.find("path");
  // A string `tabId` wins over `path`. A `tabId` of another type counts as absent and leaves
  // `path` its turn.
  const bool by_id = tab_id != place.end() && tab_id->is_string();
  const bool by_path = !by_id && path != place.end() && path->is_string();
  if (!by_id && !by_path) return refuse("Parameter place needs tabId or path: the open tab to place the file beside.");
  std::optional<std::string> wanted_path;
  if (by_path) {
    auto normal = require_absolute_path(path->get<std::string>());
    if (!normal) return std::unexpected(std::move(normal.error()));
    wanted_path = std::move(*normal);
  }

  // Held to the end of the function, since `target`, `pane` and `open` point into the state.
  auto state = lock(shell.state);
  const Tab* target =
      by_id ? find_tab(state->tabs.tabs, tab_id->get<std::string>()) : find_tab_by_path(state->tabs.tabs, *wanted_path);
  if (!target) {
    // The names of the other open tabs are told only where the agent permission "tabs" allows it.
    // Without it the message stops at "is not open."
    const std::string suffix = agent_permission_allowed(state->settings.agent_permissions, "tabs")
                                   ? fmt::format(" Open tabs: {}.", open_tab_names(*state))
                                   : std::string();
    const std::string given = by_id ? tab_id->get<std::string>() : path->get<std::string>();
    return refuse(fmt::format("{} is not open.{}", given, suffix));
  }
  for (const std::string& opening : paths) {
    // An untitled tab has no path and so cannot clash with a file to open.
    if (target->path && same_path(*target->path, opening)) {
      return refuse("Name two different files: the file and the open tab to place it beside.");
    }
  }
  const Pane* pane = pane_of_tab(state->panes, target->id);
  if (!pane) return refuse("That tab is in no pane.");
  // Only a side can need a new pane. "with" uses the target's own pane, so there is no room to
  // check.
  if (*side) {
    PaneResult fits;
    // Asking about the first path is enough, as all the files go into the same pane. `front()` is
    // valid because `paths_param` refuses an empty list. A file already open would be moved, and
    // `move_tab` changes the layout it gets, so the move is tried on a copy. A file not yet open
    // is checked as a new tab.
    if (const Tab* open = find_tab_by_path(state->tabs.tabs, paths.front())) {
      PaneLayout trial = state->panes;
      fits = move_tab(trial, open->id, pane->id, *side, std::nullopt, false);
    } else {
      fits = check_new_tab_placement(state->panes, pane->id, *side);
    }
    if (!fits) return std::unexpected(std::move(fits.error()));
  }
  return Place{.tab_id = target->id, .side = *side};
}

// A window in the background holding only an untitled tab nobody used: the file takes its place
// even without focus, rather than open behind it.
bool replaces_unseen_untitled_tab(Shell& shell) {
  // A missing window, or one whose visibility cannot be told, counts as not visible.
  const auto window = main_window(shell.app);
  const bool visible = window && window->is_visible().value_or(false);
  if (visible) return false;
  auto state = lock(shell.state);
  // The count is tested first, so `front()` is not reached on an empty list.
  return state->tabs.tabs.size() == 1 && is_pristine_untitled(state->tabs.tabs.front());
}

std::expected<void, ControlError> create_missing(const std::string& path) {
  // The folders come first, since the file cannot be made without them. A file that is already
  // there keeps its text.
  if (const auto folder = document_folder(path)) {
    if (auto made = create_folder_chain(*folder); !made) return std::unexpected(control_error_from_io(made.error()));
  }
  if (auto made = create_file_if_missing(path); !made) return std::unexpected(control_error_from_io(made.error()));
  return {};
}

}  // namespace

std::expected<Json, ControlError> control_open(Shell& shell, const Json& params) {
  auto given = paths_param(params);
  if (!given) return std::unexpected(std::move(given.error()));
  const bool create = boolean_member(params, "create").value_or(false);
  auto mode = view_mode_param(params);
  if (!mode) return std::unexpected(std::move(mode.error()));

  std::vector<std::string> paths;
  for (const std::string& path : *given) {
    auto valid = validate_path(path, create, *mode);
    if (!valid) return std::unexpected(std::move(valid.error()));
    paths.push_back(std::move(*valid));
  }
  auto place = place_param(shell, params, paths);
  if (!place) return std::unexpected(std::move(place.error()));
  const FocusParams focus = focus_params(params);
  // With a place no file takes the focus while it opens. `place_tab` gets the wish for focus
  // instead, once the tabs are in their pane.
  const bool last_focus = !*place && (focus.focus || replaces_unseen_untitled_tab(shell));

  // A view into `mode`, which outlives the loop below.
  const std::optional<std::string_view> mode_view = *mode ? std::optional<std::string_view>(**mode) : std::nullopt;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Each file is made just before it opens, so a failure at the second path leaves the third
    // neither made nor opened.
    if (create) {
      if (auto made = create_missing(paths[i]); !made) return std::unexpected(std::move(made.error()));
    }
    // With two paths, i = 0 gives 1 == 2 and opens without focus. i = 1 gives 2 == 2 and takes it
    // if `last_focus` is set.
    const bool with_focus = i + 1 == paths.size() && last_focus;
    auto opened = open_path_in_tab(shell, paths[i], with_focus, std::nullopt, mode_view);
    if (!opened) return std::unexpected(std::move(opened.error()));
    ids.push_back(std::move(*opened));
  }

  if (*place) {
    std::string pane_id;
    {
      // Looked up afresh, because the tab may have closed or changed panes during the opens. The
      // pane's id is copied out so that `place_tab` runs after the lock is released. On a refusal
      // here the files opened above stay open.
      auto state = lock(shell.state);
      const Pane* pane = pane_of_tab(state->panes, (*place)->tab_id);
      if (!pane) return refuse("The tab to place the file beside has closed.");
      pane_id = pane->id;
    }
    if (auto placed = place_tab(shell, ids, pane_id, (*place)->side, std::nullopt, focus.focus); !placed) {
      return std::unexpected(std::move(placed.error()));
    }
  }
  if (focus.front) activate_main_window(shell.app);

  Json tabs = Json::array();
  {
    auto state = lock(shell.state);
    for (const std::string& id : ids) {
      // A tab closed in the meantime is left out, so the answer can hold fewer tabs than there
      // were paths. `active` tells the state at this moment, after the placing.
      if (const Tab* tab = find_tab(state->tabs.tabs, id))
        tabs.push_back(tab_descriptor(*tab, state->tabs.active == id));
    }
  }
  return Json{{"tabs", std::move(tabs)}};
}

}  // namespace tv::app
