/*
 * Keeps a tree whose leaves are panes and whose inner nodes are splits, and edits it in two
 * stages. An edit first takes a tab out of its pane or puts one in, which may leave empty panes or
 * needless splits behind; `normalize_layout` then prunes the tree bottom-up and repairs the focus.
 * `move_tab` runs both stages on a copy, checks the limits on the pruned result and only then
 * replaces the caller's layout. Depth-first pane order is shared by the searches, the id lists and
 * the choice of a new focus.
 */
#include "core/documents/pane_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include <fmt/format.h>

namespace tv {

// Sizes are compared as numbers, not as ratios: {1, 1} and {2, 2} divide the space alike but are
// unequal here.
bool operator==(const Split& a, const Split& b) {
  return a.id == b.id && a.sizes == b.sizes && a.children == b.children && a.dir == b.dir;
}

namespace {

// A tab id that no real tab can have (real ids are "t" and a number): stands for a tab that does
// not exist yet when a placement is only checked.
const std::string placeholder_tab_id{std::string_view("\0new", 4)};

ControlError no_pane_error(std::string_view pane_id) {
  return control_error(ErrorCode::None, fmt::format("No pane with id \"{}\".", pane_id));
}

SplitDir dir_of(PaneSide side) {
  return side == PaneSide::Left || side == PaneSide::Right ? SplitDir::Row : SplitDir::Column;
}

bool goes_before(PaneSide side) {
  return side == PaneSide::Left || side == PaneSide::Top;
}

void collect_into(const PaneNode& node, std::vector<const Pane*>& out) {
  if (const Pane* pane = node.pane()) {
    out.push_back(pane);
    return;
  }
  for (const PaneNode& child : std::get<Split>(node.value).children) collect_into(child, out);
}

void collect_into(PaneNode& node, std::vector<Pane*>& out) {
  if (Pane* pane = node.pane()) {
    out.push_back(pane);
    return;
  }
  for (PaneNode& child : std::get<Split>(node.value).children) collect_into(child, out);
}

// The pointers lead into the tree itself. Changing a pane's own tabs keeps them valid; inserting,
// moving or replacing nodes does not.
std::vector<Pane*> mutable_panes(PaneNode& node) {
  std::vector<Pane*> out;
  collect_into(node, out);
  return out;
}

// `adds` is the direction in which a split adds up its children's counts.
std::size_t count_panes(const PaneNode& node, SplitDir adds) {
  // Example: a row of one pane and a column of two gives 1 + 1 = 2 when `adds` is `Row`, and
  // max(1, 2) = 2 when it is `Column`.
  const Split* split = node.split();
  if (split == nullptr) return 1;
  if (split->dir == adds) {
    std::size_t sum = 0;
    for (const PaneNode& child : split->children) sum += count_panes(child, adds);
    return sum;
  }
  std::size_t largest = 1;
  if (!split->children.empty()) {
    largest = 0;
    for (const PaneNode& child : split->children) largest = std::max(largest, count_panes(child, adds));
  }
  return largest;
}

bool place_words(const PaneNode& node, std::string_view pane_id, std::vector<std::string_view>& words) {
  // A pane pushes no word itself, so a root pane that matches returns true with `words` empty.
  if (const Pane* pane = node.pane()) return pane->id == pane_id;
  const Split& split = std::get<Split>(node.value);
  for (std::size_t i = 0; i < split.children.size(); ++i) {
    const bool row = split.dir == SplitDir::Row;
    // The first-child test comes first, so a split with a single child says "left" or "top".
    if (i == 0) {
      words.push_back(row ? "left" : "top");
    } else if (i + 1 == split.children.size()) {
      words.push_back(row ? "right" : "bottom");
    } else {
      words.push_back("middle");
    }
    // The word is pushed before the descent and popped only when the search below fails, so on
    // success `words` holds exactly the path from the root. The second pane of a column that is
    // the last child of a row gives "right", "bottom" when the column has two children.
    if (place_words(split.children[i], pane_id, words)) return true;
    words.pop_back();
  }
  return false;
}

// Puts `new_pane` beside the target pane: as a sibling in a split of the side's direction that
// holds the target directly (halving the target's share), else by wrapping the target in a new
// split with `split_id`.
bool place_beside(PaneNode& node, std::string_view target_id, PaneSide side, const Pane& new_pane,
                  const std::string& split_id) {
  if (Pane* pane = node.pane()) {
    if (pane->id != target_id) return false;
    // The new split takes over the target's slot, and with it the target's size in the parent; the
    // equal sizes divide that slot in half.
    Split wrap{.id = split_id, .sizes = {1.0, 1.0}, .children = {}, .dir = dir_of(side)};
    if (goes_before(side)) {
      wrap.children.emplace_back(new_pane);
      wrap.children.emplace_back(std::move(*pane));
    } else {
      wrap.children.emplace_back(std::move(*pane));
      wrap.children.emplace_back(new_pane);
    }
    // The target has to be moved into `wrap` before this assignment, which destroys the pane that
    // `pane` points to.
    node = PaneNode(std::move(wrap));
    return true;
  }
  Split& split = std::get<Split>(node.value);
  if (split.dir == dir_of(side)) {
    for (std::size_t i = 0; i < split.children.size(); ++i) {
      const Pane* child = split.children[i].pane();
      if (child == nullptr || child->id != target_id) continue;
      // Example: in a row with sizes {1, 2}, a pane placed to the right of the second child gets
      // `at` 2. The 2 is halved and the sizes become {1, 1, 1}, so the first child keeps its share
      // of the row.
      const std::size_t at = goes_before(side) ? i : i + 1;
      split.children.insert(split.children.begin() + static_cast<std::ptrdiff_t>(at), PaneNode(new_pane));
      // Sizes always come one per child from this code and the stored-layout reader; should a
      // list be short, the new pane gets no size and the normalisation drops what has none.
      if (i < split.sizes.size()) {
        const double half = split.sizes[i] / 2;
        split.sizes[i] = half;
        split.sizes.insert(split.sizes.begin() + static_cast<std::ptrdiff_t>(at), half);
      }
      return true;
    }
  }
  // Reached when the direction differs or the target is not a direct child. A direct child in a
  // split of the other direction is then wrapped by the pane branch of the recursive call.
  for (PaneNode& child : split.children) {
    if (place_beside(child, target_id, side, new_pane, split_id)) return true;
  }
  return false;
}

// Each size's part of their sum, summing to 1. Sizes are any positive finite numbers (a
// split's sizes come from the page, agents and the settings file), and near the largest double
// their plain sum overflows to infinity, which would make every share 0. Divided by the
// largest first, every term is at most 1 and the sum at most the count.
std::vector<double> shares_of(std::span<const double> sizes) {
  const double largest = sizes.empty() ? 0 : std::ranges::max(sizes);
  std::vector<double> shares;
  shares.reserve(sizes.size());
  // Without a usable largest size all shares are equal. For an empty list, the 1 in the divisor
  // avoids a division by zero and the result stays empty.
  if (!(largest > 0) || !std::isfinite(largest)) {
    shares.assign(sizes.size(), 1.0 / static_cast<double>(std::max<std::size_t>(sizes.size(), 1)));
    return shares;
  }
  double total = 0;
  // Example: {1, 3} is scaled to 1/3 and 1, the total is 4/3, and the shares come out as 1/4 and
  // 3/4.
  for (double s : sizes) total += s / largest;
  for (double s : sizes) shares.push_back(s / largest / total);
  return shares;
}

// The part `share` of `size`. A size stays positive even where the product falls below the
// smallest double (sizes a factor of 1e308 apart): a size of 0 is no size at all.
double share_of_size(double share, double size) {
  return std::max(share * size, std::numeric_limits<double>::denorm_min());
}

// Bottom-up clean-up of one node; none when nothing of it remains.
std::optional<PaneNode> prune_node(PaneNode node) {
  if (const Pane* pane = node.pane()) {
    if (pane->tab_ids.empty()) return std::nullopt;
    return node;
  }
  Split& split = std::get<Split>(node.value);
  std::vector<PaneNode> children;
  std::vector<double> sizes;
  const std::size_t paired = std::min(split.children.size(), split.sizes.size());
  for (std::size_t i = 0; i < paired; ++i) {
    // The child is cleaned before its direction is compared, so a split that comes back has at
    // least two children, none of them a split of its own direction. Merging one level is
    // therefore enough.
    std::optional<PaneNode> child = prune_node(std::move(split.children[i]));
    if (!child) continue;
    const double size = split.sizes[i];
    Split* inner = child->split();
    if (inner == nullptr || inner->dir != split.dir) {
      children.push_back(std::move(*child));
      sizes.push_back(size);
      continue;
    }
    // A split of the same direction adds nothing: its children share out its size in their
    // own ratios.
    const std::vector<double> shares = shares_of(inner->sizes);
    // Example: a row with sizes {1, 2} whose second child is a row with sizes {1, 3} becomes one
    // row with sizes {1, 0.5, 1.5}; the first child keeps a third of the space.
    for (std::size_t j = 0; j < inner->children.size(); ++j) {
      children.push_back(std::move(inner->children[j]));
      sizes.push_back(share_of_size(shares[j], size));
    }
  }
  if (children.empty()) return std::nullopt;
  // A lone child takes the split's place. It may itself be a split of the direction of the split
  // above, as when a column between two rows collapses, and the caller then merges it.
  if (children.size() == 1) return std::move(children.front());
  split.children = std::move(children);
  split.sizes = std::move(sizes);
  return node;
}

}  // namespace

PaneLayout default_layout() {
  // The counter starts at 1 because "p1" is taken; the next id is "p2" or "s2".
  return PaneLayout{.focused = "p1", .root = PaneNode(Pane{.id = "p1"}), .next = 1, .collapsed = false};
}

std::string new_pane_id(PaneLayout& layout) {
  return fmt::format("p{}", ++layout.next);
}
std::string new_split_id(PaneLayout& layout) {
  return fmt::format("s{}", ++layout.next);
}

std::vector<const Pane*> collect_panes(const PaneNode& node) {
  std::vector<const Pane*> out;
  collect_into(node, out);
  return out;
}

std::vector<std::string> pane_ids(const PaneLayout& layout) {
  std::vector<std::string> ids;
  for (const Pane* pane : collect_panes(layout.root)) ids.push_back(pane->id);
  return ids;
}

std::size_t pane_count(const PaneLayout& layout) {
  return collect_panes(layout.root).size();
}

std::size_t panes_across(const PaneNode& node) {
  return count_panes(node, SplitDir::Row);
}
std::size_t panes_down(const PaneNode& node) {
  return count_panes(node, SplitDir::Column);
}
bool within_pane_limits(const PaneNode& node) {
  return panes_across(node) <= max_panes_across && panes_down(node) <= max_panes_down;
}

const Pane* pane_of_tab(const PaneLayout& layout, std::string_view tab_id) {
  for (const Pane* pane : collect_panes(layout.root)) {
    if (std::ranges::find(pane->tab_ids, tab_id) != pane->tab_ids.end()) return pane;
  }
  return nullptr;
}

const Pane* find_pane(const PaneNode& node, std::string_view pane_id) {
  for (const Pane* pane : collect_panes(node)) {
    if (pane->id == pane_id) return pane;
  }
  return nullptr;
}

Pane* find_pane(PaneNode& node, std::string_view pane_id) {
  for (Pane* pane : mutable_panes(node)) {
    if (pane->id == pane_id) return pane;
  }
  return nullptr;
}

const Split* find_split(const PaneNode& node, std::string_view split_id) {
  const Split* split = node.split();
  if (split == nullptr) return nullptr;
  if (split->id == split_id) return split;
  for (const PaneNode& child : split->children) {
    if (const Split* found = find_split(child, split_id)) return found;
  }
  return nullptr;
}

Split* find_split(PaneNode& node, std::string_view split_id) {
  Split* split = node.split();
  if (split == nullptr) return nullptr;
  if (split->id == split_id) return split;
  for (PaneNode& child : split->children) {
    if (Split* found = find_split(child, split_id)) return found;
  }
  return nullptr;
}

std::optional<std::string> focused_showing_tab(const PaneLayout& layout) {
  const Pane* pane = find_pane(layout.root, layout.focused);
  // The result is empty both when the focused pane shows nothing and when the focused id names no
  // pane.
  return pane != nullptr ? pane->showing : std::nullopt;
}

std::string describe_pane_place(const PaneLayout& layout, std::string_view pane_id) {
  std::vector<std::string_view> words;
  if (!place_words(layout.root, pane_id, words) || words.empty()) return "whole window";
  return fmt::format("{}", fmt::join(words, ", "));
}

void add_tab_to_focused_pane(PaneLayout& layout, std::string_view tab_id) {
  if (pane_of_tab(layout, tab_id) != nullptr) return;
  Pane* pane = find_pane(layout.root, layout.focused);
  if (pane == nullptr) return;
  pane->tab_ids.emplace_back(tab_id);
  if (!pane->showing) pane->showing = std::string(tab_id);
}

void remove_tab_from_panes(PaneLayout& layout, std::string_view tab_id) {
  for (Pane* pane : mutable_panes(layout.root)) {
    auto it = std::ranges::find(pane->tab_ids, tab_id);
    if (it == pane->tab_ids.end()) continue;
    // The position is taken before the erase, which invalidates `it`. Afterwards it names the tab
    // that moved up: with {a, b, c}, removing a shown b gives position 1 and shows c, while
    // removing a shown c gives position 2, past the end, and shows b.
    const auto at = static_cast<std::size_t>(it - pane->tab_ids.begin());
    pane->tab_ids.erase(it);
    if (pane->showing == tab_id) {
      if (at < pane->tab_ids.size()) {
        pane->showing = pane->tab_ids[at];
      } else if (at > 0) {
        pane->showing = pane->tab_ids[at - 1];
      } else {
        pane->showing.reset();
      }
    }
    return;
  }
}

void sort_pane_tabs(PaneNode& node, std::span<const std::string> order) {
  auto rank = [&](const std::string& id) {
    // Ids missing from `order` share one rank, so only the stable sort keeps them in their old
    // sequence; an empty `order` changes nothing.
    auto it = std::ranges::find(order, id);
    return static_cast<std::size_t>(it - order.begin());  // order.size() for ids it lacks
  };
  for (Pane* pane : mutable_panes(node)) {
    std::ranges::stable_sort(pane->tab_ids, {}, rank);
  }
}

void normalize_layout(PaneLayout& layout, std::span<const std::string> before) {
  // Pruning moves the old root out, so both branches must assign a new one.
  if (std::optional<PaneNode> pruned = prune_node(std::move(layout.root))) {
    layout.root = std::move(*pruned);
  } else {
    Pane fresh{.id = new_pane_id(layout)};
    // The focus goes to the new pane here, so the search through `before` is skipped for an
    // emptied tree.
    layout.focused = fresh.id;
    layout.root = PaneNode(std::move(fresh));
  }
  if (find_pane(layout.root, layout.focused) != nullptr) return;
  const auto focused_at = std::ranges::find(before, layout.focused);
  // Example: with `before` {p1, p2, p3} and the focused p2 gone, the focus goes to p3. If p3 was
  // focused and is gone, nothing follows it and the last remaining pane is taken. An id that
  // `before` lacks starts the search at the front.
  std::size_t start = focused_at == before.end() ? 0 : static_cast<std::size_t>(focused_at - before.begin());
  for (std::size_t i = start; i < before.size(); ++i) {
    if (find_pane(layout.root, before[i]) != nullptr) {
      layout.focused = before[i];
      return;
    }
  }
  // At least one pane exists here, since pruning returns a tree only when a pane with tabs is
  // left.
  layout.focused = collect_panes(layout.root).back()->id;
}

PaneResult move_tab(PaneLayout& layout, std::string_view tab_id, std::string_view pane_id, std::optional<PaneSide> side,
                    std::optional<std::uint64_t> index, bool focus) {
  PaneLayout copy = layout;
  const Pane* source = pane_of_tab(copy, tab_id);
  if (source == nullptr)
    return std::unexpected(control_error(ErrorCode::NoSuchTab, fmt::format("No tab with id \"{}\".", tab_id)));
  // Taken before the tab is removed, because `normalize_layout` needs the old pane order to find a
  // neighbour for a vanished focus.
  const std::vector<std::string> before = pane_ids(copy);
  if (std::ranges::find(before, pane_id) == before.end()) return std::unexpected(no_pane_error(pane_id));
  const bool same_pane = source->id == pane_id;

  if (!side) {
    // Position and shown state must be read before the removal: `source` points into `copy`, and
    // the removal changes its strip and may change what it shows.
    const auto position =
        static_cast<std::uint64_t>(std::ranges::find(source->tab_ids, tab_id) - source->tab_ids.begin());
    const bool showed_tab = source->showing == tab_id;
    remove_tab_from_panes(copy, tab_id);
    Pane& target = *find_pane(copy.root, pane_id);
    // `index` counts places in the strip as it was with the tab still in it. Moving a to index 2
    // in {a, b, c} leaves {b, c}; lowered to 1, the index puts a before c, giving {b, a, c}. An
    // index past the end is then cut to the end.
    if (index && same_pane && position < *index) --*index;
    const std::size_t at = index ? static_cast<std::size_t>(std::min<std::uint64_t>(*index, target.tab_ids.size()))
                                 : target.tab_ids.size();
    target.tab_ids.emplace(target.tab_ids.begin() + static_cast<std::ptrdiff_t>(at), tab_id);
    if (focus) {
      target.showing = std::string(tab_id);
      // Without `focus` the pane keeps what it shows, with two exceptions: a tab moved within its
      // own pane is shown again if it was before, as the removal switched to a neighbour, and a
      // pane that shows nothing shows the tab.
      copy.focused = std::string(pane_id);
    } else if ((same_pane && showed_tab) || !target.showing) {
      target.showing = std::string(tab_id);
    }
    normalize_layout(copy, before);
  } else {
    if (same_pane && source->tab_ids.size() == 1) {
      return std::unexpected(
          control_error(ErrorCode::None, "That tab is alone in its pane, so it cannot split from itself."));
    }
    // A source pane emptied here stays in the tree until `normalize_layout`, so the removal cannot
    // disturb the search for the target.
    remove_tab_from_panes(copy, tab_id);
    Pane fresh{.id = new_pane_id(copy), .tab_ids = {std::string(tab_id)}, .showing = std::string(tab_id)};
    // The split id is drawn even when `place_beside` finds a fitting split and does not use it, so
    // numbers can be skipped: with `next` at 1 the pane is "p2", and "s3" may never appear.
    const std::string split_id = new_split_id(copy);
    if (!place_beside(copy.root, pane_id, *side, fresh, split_id)) return std::unexpected(no_pane_error(pane_id));
    if (focus) copy.focused = fresh.id;
    normalize_layout(copy, before);
  }

  // Checked after pruning, so an emptied pane does not count: with three panes in a row, the only
  // tab of one can still move to the side of another, since the row is back to three.
  if (!within_pane_limits(copy.root)) {
    return std::unexpected(control_error(ErrorCode::None, "No room: the limit is 3 panes across and 3 down."));
  }
  layout = std::move(copy);
  return {};
}

PaneResult check_new_tab_placement(const PaneLayout& layout, std::string_view pane_id, std::optional<PaneSide> side) {
  PaneLayout copy = layout;
  // `move_tab` accepts only a tab that some pane holds, so the placeholder goes into the focused
  // pane of the copy first. The real move then runs with all its checks, and the copy is dropped.
  add_tab_to_focused_pane(copy, placeholder_tab_id);
  return move_tab(copy, placeholder_tab_id, pane_id, side, std::nullopt, false);
}

PaneResult focus_pane(PaneLayout& layout, std::string_view pane_id) {
  if (find_pane(layout.root, pane_id) == nullptr) return std::unexpected(no_pane_error(pane_id));
  layout.focused = std::string(pane_id);
  return {};
}

PaneResult set_split_sizes(PaneLayout& layout, std::string_view split_id, std::span<const double> sizes) {
  Split* found = find_split(layout.root, split_id);
  if (found == nullptr) {
    return std::unexpected(control_error(ErrorCode::None, fmt::format("No split with id \"{}\".", split_id)));
  }
  // Everything is checked before the split is touched, so a refused call changes nothing. NaN and
  // infinity fail `isfinite`, and the count must match because each size belongs to the child at
  // the same position.
  const bool valid = sizes.size() == found->children.size() &&
                     std::ranges::all_of(sizes, [](double s) { return std::isfinite(s) && s > 0; });
  if (!valid) {
    return std::unexpected(
        control_error(ErrorCode::None, "Parameter sizes needs one positive number for each child of the split."));
  }
  // The numbers are stored as given, without scaling them to a sum of 1.
  found->sizes.assign(sizes.begin(), sizes.end());
  return {};
}

}  // namespace tv
