/*
 * Writes a pane tree as JSON in two forms and rebuilds a layout from the stored one. The writers
 * walk the tree recursively; StoredReader walks the JSON the same way, drawing fresh ids from the
 * layout being built and passing a refusal at any depth up to the root. layout_from_stored_json
 * then sets the focus, normalises and checks the limits, in that order. layout_for_settings chains
 * writer, reader and writer again, so its result has already passed the rules a later reading
 * applies.
 */
#include "core/documents/pane_layout_json.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tv {
namespace {

// The reader accepts exactly these two words, case included, so a change here must be matched in
// read_split.
std::string_view dir_name(SplitDir dir) {
  return dir == SplitDir::Row ? "row" : "column";
}

// The member `key` of an object, or the null value when it has none (a null member reads the
// same, which no rule here tells apart).
const Json& member(const Json& object, const char* key) {
  // Static, since the reference handed back must outlive the call.
  static const Json null_value;
  return object.contains(key) ? object.at(key) : null_value;
}

Json string_or_null(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Reads one stored tree. placed_ gathers tab ids across all panes, so a reader serves a single
// layout; it keeps references, so the layout and the resolver must outlive it.
class StoredReader {
 public:
  StoredReader(PaneLayout& layout, const ResolveTabKey& resolve) : layout_(layout), resolve_(resolve) {}

  std::optional<PaneNode> read_node(const Json& value, std::size_t depth) {
    // Testing the depth first bounds the recursion: a node at depth 8 passes, one at depth 9 is
    // refused.
    if (depth > max_stored_layout_depth || !value.is_object()) return std::nullopt;
    const Json& type = member(value, "type");
    if (type == "split") return read_split(value, depth);
    if (type == "pane") return read_pane(value);
    return std::nullopt;
  }

 private:
  std::optional<PaneNode> read_split(const Json& value, std::size_t depth) {
    Split split;
    const Json& dir = member(value, "dir");
    if (dir == "row") {
      split.dir = SplitDir::Row;
    } else if (dir == "column") {
      split.dir = SplitDir::Column;
    } else {
      return std::nullopt;
    }
    const Json& children = member(value, "children");
    if (!children.is_array()) return std::nullopt;
    for (const Json& child : children) {
      std::optional<PaneNode> node = read_node(child, depth + 1);
      if (!node) return std::nullopt;
      split.children.push_back(std::move(*node));
    }
    // Both steps wait for the children: the sizes need their count, and taking the id last makes
    // the numbers run in post-order.
    split.sizes = read_sizes(value, split.children.size());
    split.id = new_split_id(layout_);
    return PaneNode(std::move(split));
  }

  // Sizes that do not fit the children are not worth refusing the layout for: the children
  // then share the split evenly.
  static std::vector<double> read_sizes(const Json& value, std::size_t count) {
    std::vector<double> sizes;
    const Json& given = member(value, "sizes");
    if (given.is_array()) {
      for (const Json& size : given) {
        // Other values are skipped before the count is compared, so [2, "x", 1] fits two children
        // as 2 and 1.
        if (size.is_number()) sizes.push_back(size.get<double>());
      }
    }
    const bool usable =
        sizes.size() == count && std::ranges::all_of(sizes, [](double s) { return std::isfinite(s) && s > 0; });
    if (!usable) sizes.assign(count, 1.0);
    return sizes;
  }

  std::optional<PaneNode> read_pane(const Json& value) {
    const Json& tabs = member(value, "tabs");
    if (!tabs.is_array()) return std::nullopt;
    for (const Json& key : tabs) {
      if (!key.is_string()) return std::nullopt;
    }
    Pane pane;
    for (const Json& key : tabs) {
      std::optional<std::string> tab_id = resolve_(key.get_ref<const std::string&>());
      // An unknown or already placed tab is passed over, not refused. Ids are compared, so two
      // keys that resolve to one tab also count as a repeat.
      if (!tab_id || std::ranges::find(placed_, *tab_id) != placed_.end()) continue;
      placed_.push_back(*tab_id);
      pane.tab_ids.push_back(std::move(*tab_id));
    }
    const Json& showing = member(value, "showing");
    if (showing.is_string()) {
      std::optional<std::string> tab_id = resolve_(showing.get_ref<const std::string&>());
      // Looked up in this pane only: a tab placed in an earlier pane cannot be shown here.
      if (tab_id && std::ranges::find(pane.tab_ids, *tab_id) != pane.tab_ids.end()) pane.showing = std::move(tab_id);
    }
    if (!pane.showing && !pane.tab_ids.empty()) pane.showing = pane.tab_ids.front();
    pane.id = new_pane_id(layout_);
    return PaneNode(std::move(pane));
  }

  PaneLayout& layout_;
  const ResolveTabKey& resolve_;
  // Tab ids already given a place, in reading order: a tab goes only where it first occurs.
  std::vector<std::string> placed_;
};

}  // namespace

Json layout_to_page_json(const PaneNode& node) {
  if (const Pane* pane = node.pane()) {
    return Json{
        {"type", "pane"}, {"id", pane->id}, {"tabIds", pane->tab_ids}, {"showing", string_or_null(pane->showing)}};
  }
  const Split& split = std::get<Split>(node.value);
  Json children = Json::array();
  for (const PaneNode& child : split.children) children.push_back(layout_to_page_json(child));
  return Json{{"type", "split"},
              {"id", split.id},
              {"dir", dir_name(split.dir)},
              {"sizes", split.sizes},
              {"children", std::move(children)}};
}

Json layout_to_stored_json(const PaneNode& node, const TabKeyOf& key_of) {
  if (const Pane* pane = node.pane()) {
    Json tabs = Json::array();
    for (const std::string& tab_id : pane->tab_ids) {
      if (std::optional<std::string> key = key_of(tab_id)) tabs.push_back(std::move(*key));
    }
    std::optional<std::string> showing;
    // Without a key this stays null, and on reading the pane shows its first tab, if it has one.
    if (pane->showing) showing = key_of(*pane->showing);
    return Json{{"type", "pane"}, {"tabs", std::move(tabs)}, {"showing", string_or_null(showing)}};
  }
  const Split& split = std::get<Split>(node.value);
  Json children = Json::array();
  for (const PaneNode& child : split.children) children.push_back(layout_to_stored_json(child, key_of));
  return Json{
      {"type", "split"}, {"dir", dir_name(split.dir)}, {"sizes", split.sizes}, {"children", std::move(children)}};
}

std::optional<PaneLayout> layout_from_stored_json(const Json& value, const ResolveTabKey& resolve) {
  PaneLayout layout = default_layout();
  StoredReader reader(layout, resolve);
  std::optional<PaneNode> root = reader.read_node(value, 0);
  if (!root) return std::nullopt;
  layout.root = std::move(*root);
  // Taken before normalising, which needs the old order to move the focus on when the first pane
  // is dropped.
  const std::vector<std::string> before = pane_ids(layout);
  layout.focused = before.empty() ? std::string() : before.front();
  normalize_layout(layout, before);
  // Checked after normalising, so panes without an open tab do not count towards the limits.
  if (!within_pane_limits(layout.root)) return std::nullopt;
  return layout;
}

std::optional<Json> layout_for_settings(const PaneLayout& layout, const TabKeyOf& key_of) {
  const Json written = layout_to_stored_json(layout.root, key_of);
  std::optional<PaneLayout> read_back =
      layout_from_stored_json(written, [](std::string_view key) { return std::optional<std::string>(key); });
  if (!read_back || pane_count(*read_back) < 2) return std::nullopt;
  return layout_to_stored_json(read_back->root, [](std::string_view key) { return std::optional<std::string>(key); });
}

}  // namespace tv
