#pragma once
// The pane tree of the window: splits that divide it into at most 3 panes across and 3 down,
// each pane with its own strip of tabs and the tab it shows, and the pane that has the focus.
//
// Plain data, read and changed under the shell's main lock only. Every change that can fail
// works on a copy and replaces the layout only on success, so a refused change leaves the
// layout (its id counter included) exactly as it was.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/control_error.h"

namespace tv {

// The limit in both directions.
inline constexpr std::size_t max_panes_across = 3;
inline constexpr std::size_t max_panes_down = 3;

enum class SplitDir {
  Row,     // children side by side, left to right
  Column,  // children stacked, top to bottom
};

// Where a moved tab goes relative to a pane; no side means into the pane itself. `Left` and
// `Top` put the new pane before the pane, `Right` and `Bottom` after it.
enum class PaneSide { Left, Right, Top, Bottom };

struct Pane {
  std::string id;                    // "p" and a number
  std::vector<std::string> tab_ids;  // strip order; a tab id is in at most one pane
  std::optional<std::string> showing;

  friend bool operator==(const Pane&, const Pane&) = default;
};

struct PaneNode;

struct Split {
  std::string id;  // "s" and a number
  // One relative size per child, each positive; only the ratios matter.
  std::vector<double> sizes;
  std::vector<PaneNode> children;
  SplitDir dir = SplitDir::Row;

  friend bool operator==(const Split&, const Split&);
};

struct PaneNode {
  std::variant<Pane, Split> value;

  PaneNode() = default;
  // Implicit, so that a tree can be written down as it looks.
  PaneNode(Pane pane) : value(std::move(pane)) {}
  PaneNode(Split split) : value(std::move(split)) {}

  [[nodiscard]] const Pane* pane() const { return std::get_if<Pane>(&value); }
  [[nodiscard]] Pane* pane() { return std::get_if<Pane>(&value); }
  [[nodiscard]] const Split* split() const { return std::get_if<Split>(&value); }
  [[nodiscard]] Split* split() { return std::get_if<Split>(&value); }

  friend bool operator==(const PaneNode&, const PaneNode&) = default;
};

struct PaneLayout {
  std::string focused;
  PaneNode root;
  // The last number given to a pane or split id; one counter for both, raised before each new
  // id, so numbers are never reused within a layout.
  std::uint64_t next = 0;
  // The page shows the panes collapsed into one (it reports this itself).
  bool collapsed = false;

  friend bool operator==(const PaneLayout&, const PaneLayout&) = default;
};

// One empty pane "p1", focused; `next` 1.
[[nodiscard]] PaneLayout default_layout();

// "p" or "s" followed by the next number of the layout's counter (which goes up by one).
[[nodiscard]] std::string new_pane_id(PaneLayout& layout);
[[nodiscard]] std::string new_split_id(PaneLayout& layout);

// The panes depth first, children in order. The pointers live as long as the tree is unchanged.
[[nodiscard]] std::vector<const Pane*> collect_panes(const PaneNode& node);
[[nodiscard]] std::vector<std::string> pane_ids(const PaneLayout& layout);
[[nodiscard]] std::size_t pane_count(const PaneLayout& layout);

// A pane counts 1 each way; a `Row` adds its children across and takes the largest down, a
// `Column` the other way round. A split without children counts 0 where it adds and 1 where it
// takes the largest.
[[nodiscard]] std::size_t panes_across(const PaneNode& node);
[[nodiscard]] std::size_t panes_down(const PaneNode& node);
[[nodiscard]] bool within_pane_limits(const PaneNode& node);

[[nodiscard]] const Pane* pane_of_tab(const PaneLayout& layout, std::string_view tab_id);
[[nodiscard]] const Pane* find_pane(const PaneNode& node, std::string_view pane_id);
[[nodiscard]] Pane* find_pane(PaneNode& node, std::string_view pane_id);
// Splits only; a pane with the id never matches.
[[nodiscard]] const Split* find_split(const PaneNode& node, std::string_view split_id);
[[nodiscard]] Split* find_split(PaneNode& node, std::string_view split_id);
[[nodiscard]] std::optional<std::string> focused_showing_tab(const PaneLayout& layout);

// Where the pane is, for people: one word per split from the root down ("left", "middle",
// "right" in a row; "top", "middle", "bottom" in a column), joined by ", "; "whole window" for
// a pane that is the root and for an id that no pane has.
[[nodiscard]] std::string describe_pane_place(const PaneLayout& layout, std::string_view pane_id);

// Appends the tab to the focused pane's strip (which shows it when it showed nothing), unless
// some pane holds it already or the focused id names no pane.
void add_tab_to_focused_pane(PaneLayout& layout, std::string_view tab_id);

// Takes the tab out of the first pane that holds it; when that pane showed it, the pane shows
// the tab that took its place, else the one before, else nothing. Empty panes stay until
// `normalize_layout`.
void remove_tab_from_panes(PaneLayout& layout, std::string_view tab_id);

// Sorts every strip, stably, by the position of each id in `order`; ids that `order` lacks go
// to the end in their previous order.
void sort_pane_tabs(PaneNode& node, std::span<const std::string> order);

// Removes empty panes, splits with fewer than two children and splits directly inside a split
// of the same direction; an empty tree becomes one new empty pane. When the focused pane is
// gone, the focus moves to the first pane still there from the focused pane's place in
// `before` (the pane ids before the change) onwards, else to the last pane.
void normalize_layout(PaneLayout& layout, std::span<const std::string> before);

using PaneResult = std::expected<void, ControlError>;

// Moves a tab into a pane (at `index`, or at the end) or, with a side, into a new pane beside
// it. With `focus` the tab's new pane gets the focus and shows it.
[[nodiscard]] PaneResult move_tab(PaneLayout& layout, std::string_view tab_id, std::string_view pane_id,
                                  std::optional<PaneSide> side, std::optional<std::uint64_t> index, bool focus);

// The error that placing a new tab at that pane and side would give; never changes the layout.
[[nodiscard]] PaneResult check_new_tab_placement(const PaneLayout& layout, std::string_view pane_id,
                                                 std::optional<PaneSide> side);

[[nodiscard]] PaneResult focus_pane(PaneLayout& layout, std::string_view pane_id);

// The split's sizes become `sizes`: exactly one positive finite number per child.
[[nodiscard]] PaneResult set_split_sizes(PaneLayout& layout, std::string_view split_id, std::span<const double> sizes);

}  // namespace tv
