#pragma once
// The two JSON forms of the pane tree. The page form names panes, splits and tabs by their ids
// of this run. The stored form (the settings file) has no ids, since ids do not survive a run,
// and names tabs by their document keys; its reader rebuilds a layout for the tabs of a new
// run and refuses, as a whole, anything malformed or beyond the limits.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/strict_json.h"
#include "core/documents/pane_layout.h"

namespace tv {

// The deepest node the stored-form reader accepts (the root is at depth 0).
inline constexpr std::size_t max_stored_layout_depth = 8;

// A tab id to its document key, or none for a tab without one.
using TabKeyOf = std::function<std::optional<std::string>(std::string_view tab_id)>;
// A document key to the id of an open tab, or none.
using ResolveTabKey = std::function<std::optional<std::string>(std::string_view key)>;

// Panes: type, id, tabIds, showing (null when none). Splits: type, id, dir, sizes, children.
[[nodiscard]] Json layout_to_page_json(const PaneNode& node);

// Panes: type, tabs (document keys; tabs without one left out), showing (null when the pane
// shows nothing or that tab has no key). Splits: type, dir, sizes, children.
[[nodiscard]] Json layout_to_stored_json(const PaneNode& node, const TabKeyOf& key_of);

// The layout the stored form describes for the open tabs, normalised, focused on its first
// pane; none when the value breaks a rule or the result exceeds the limits.
[[nodiscard]] std::optional<PaneLayout> layout_from_stored_json(const Json& value, const ResolveTabKey& resolve);

// What the settings keep of a layout: its stored form after a round trip through the reader
// (each key standing for itself), so that only what a later start can read is kept; none when
// that reading fails or leaves a single pane, which needs no stored layout.
[[nodiscard]] std::optional<Json> layout_for_settings(const PaneLayout& layout, const TabKeyOf& key_of);

}  // namespace tv
