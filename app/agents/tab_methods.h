#pragma once
// The control methods on tabs: finding, listing, showing, closing, saving, renaming and making
// them, and their view modes. The page's shell calls `focusTab`, `setViewMode` and `rename` run
// these bodies too.

#include <expected>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// `tabId`, else `path`, else the active tab: {tabId, path, title}, all null without a match.
// With the agent permission `tabs` off, a tab found by its id answers the id alone (path and
// title null): probing ids must not list the tabs. A lookup by path names what the caller knew.
[[nodiscard]] std::expected<Json, ControlError> control_resolve_tab(Shell& shell, const Json& params);

// {tabs, activeTabId, panes, collapsed}, all read under one hold of the main lock.
[[nodiscard]] std::expected<Json, ControlError> control_list_tabs(Shell& shell, const Json& params);

// `tabId` (required) becomes the active tab, shown in its pane; {ok: true}.
[[nodiscard]] std::expected<Json, ControlError> control_focus_tab(Shell& shell, const Json& params);

// Closes `tabId` (required) for an agent, which is never asked anything: {ok: true} when it
// closed, {ok: false} when it stayed open.
[[nodiscard]] std::expected<Json, ControlError> control_close_tab(Shell& shell, const Json& params);

// Saves `tabId` or the active tab, under `path` when one is given (save as): {ok: true, path}.
[[nodiscard]] std::expected<Json, ControlError> control_save(Shell& shell, const Json& params);

// Renames the file of `tabId` to `name` in its folder: {tab: its descriptor}.
[[nodiscard]] std::expected<Json, ControlError> control_rename(Shell& shell, const Json& params);

// Makes the file `path` (absolute, not there yet) and opens it, or without a path a new sheet
// (an untitled tab when new sheets ask for their place: no file picker is shown to an agent):
// {tab: its descriptor}.
[[nodiscard]] std::expected<Json, ControlError> control_new(Shell& shell, const Json& params);

// `mode` (required) for `tabId` or the active tab; {tab: its descriptor}.
[[nodiscard]] std::expected<Json, ControlError> control_set_view_mode(Shell& shell, const Json& params);

}  // namespace tv::app
