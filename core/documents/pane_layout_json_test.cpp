/*
 * Checks the two written forms, what the reader tolerates and refuses, and what the settings keep.
 * A fixed map of open tabs stands for a new run: resolve looks a key up, key_of goes the other
 * way, and keys or ids outside the map play closed documents and tabs without a key. Inputs are
 * literal JSON or are built with stored_pane and stored_split. Expected ids follow from one shared
 * counter, which default_layout leaves at 1, so the first node read gets number 2.
 */
#include "core/documents/pane_layout_json.h"

#include <gtest/gtest.h>

#include <map>

namespace tv {
namespace {

using Ids = std::vector<std::string>;

// Open tabs of a new run: document key to tab id.
const std::map<std::string, std::string> open_tabs{
    {"/n/a.md", "t1"}, {"/n/b.md", "t2"}, {"/n/c.md", "t3"}, {"/n/d.md", "t4"}, {"unsaved:k1", "t5"}};

std::optional<std::string> resolve(std::string_view key) {
  auto it = open_tabs.find(std::string(key));
  return it == open_tabs.end() ? std::nullopt : std::optional(it->second);
}

// Searches by value, as the map is ordered by key. t8 and t9, used below, are not in it and so
// have no key.
std::optional<std::string> key_of(std::string_view tab_id) {
  for (const auto& [key, id] : open_tabs) {
    if (id == tab_id) return key;
  }
  return std::nullopt;
}

std::optional<PaneLayout> read(const char* text) {
  return layout_from_stored_json(Json::parse(text), resolve);
}

// With no showing given the member is null, and the reader then picks the first tab it could
// place.
Json stored_pane(Ids keys, Json showing = nullptr) {
  return Json{{"type", "pane"}, {"tabs", std::move(keys)}, {"showing", std::move(showing)}};
}

Json stored_split(const char* dir, std::vector<Json> children, Json sizes = Json::array()) {
  // An empty array stands for a share of 1.0 for each child. A test that wants odd or missing
  // sizes therefore changes the member afterwards.
  if (sizes.empty()) sizes = std::vector<double>(children.size(), 1.0);
  return Json{{"type", "split"}, {"dir", dir}, {"sizes", std::move(sizes)}, {"children", std::move(children)}};
}

TEST(PaneLayoutJson, PageFormOfTheDefaultLayout) {
  // Comparing the dumped text checks the member order and the explicit null as well.
  EXPECT_EQ(layout_to_page_json(default_layout().root).dump(),
            R"({"type":"pane","id":"p1","tabIds":[],"showing":null})");
}

TEST(PaneLayoutJson, BothFormsOfASplitKeepTheirKeyOrder) {
  const PaneNode root = Split{.id = "s3",
                              .sizes = {2.0, 1.0},
                              .children = {Pane{.id = "p1", .tab_ids = {"t1", "t9"}, .showing = "t9"},
                                           Pane{.id = "p2", .tab_ids = {"t2"}, .showing = "t2"}},
                              .dir = SplitDir::Column};
  EXPECT_EQ(layout_to_page_json(root).dump(),
            R"({"type":"split","id":"s3","dir":"column","sizes":[2.0,1.0],"children":[)"
            R"({"type":"pane","id":"p1","tabIds":["t1","t9"],"showing":"t9"},)"
            R"({"type":"pane","id":"p2","tabIds":["t2"],"showing":"t2"}]})");
  // t9 has no document key: it is left out, and a pane showing it stores null.
  EXPECT_EQ(layout_to_stored_json(root, key_of).dump(),
            R"({"type":"split","dir":"column","sizes":[2.0,1.0],"children":[)"
            R"({"type":"pane","tabs":["/n/a.md"],"showing":null},)"
            R"({"type":"pane","tabs":["/n/b.md"],"showing":"/n/b.md"}]})");
}

TEST(PaneLayoutJson, ReadsAPaneWithItsTabs) {
  // The closed document is left out without a refusal, and the null showing gives way to the first
  // tab. The pane is p2 because the default layout has used number 1; next holds the last number
  // given, 2.
  const auto layout = read(R"({"type":"pane","tabs":["/n/a.md","unsaved:k1","/n/gone.md"],"showing":null})");
  ASSERT_TRUE(layout);
  EXPECT_EQ(*layout, (PaneLayout{.focused = "p2",
                                 .root = Pane{.id = "p2", .tab_ids = {"t1", "t5"}, .showing = "t1"},
                                 .next = 2,
                                 .collapsed = false}));

  const auto shows = read(R"({"type":"pane","tabs":["/n/a.md","/n/b.md"],"showing":"/n/b.md","extra":1})");
  ASSERT_TRUE(shows);
  EXPECT_EQ(std::get<Pane>(shows->root.value).showing, "t2");
  // A shown key that is not in the pane's strip, or not text, falls back to the first tab.
  for (const char* showing : {R"("/n/c.md")", "7"}) {
    // c.md is open as t3 but is not listed in this pane, and 7 is not text, so both end at t1.
    const auto other = layout_from_stored_json(
        Json::parse(std::string(R"({"type":"pane","tabs":["/n/a.md","/n/b.md"],"showing":)") + showing + "}"), resolve);
    ASSERT_TRUE(other) << showing;
    EXPECT_EQ(std::get<Pane>(other->root.value).showing, "t1") << showing;
  }
}

TEST(PaneLayoutJson, AKeyGivenTwiceIsPlacedWhereItFirstOccurs) {
  const auto once = read(R"({"type":"pane","tabs":["/n/a.md","/n/b.md","/n/a.md"],"showing":null})");
  ASSERT_TRUE(once);
  EXPECT_EQ(std::get<Pane>(once->root.value).tab_ids, (Ids{"t1", "t2"}));

  // The first pane takes t1, which leaves the second with t3 alone. Its showing names a.md, which
  // resolves but has no place there, so t3 is shown.
  const Json two =
      stored_split("row", {stored_pane({"/n/a.md", "/n/b.md"}), stored_pane({"/n/c.md", "/n/a.md"}, "/n/a.md")});
  const auto layout = layout_from_stored_json(two, resolve);
  ASSERT_TRUE(layout);
  const auto panes = collect_panes(layout->root);
  ASSERT_EQ(panes.size(), 2u);
  EXPECT_EQ(panes[0]->tab_ids, (Ids{"t1", "t2"}));
  EXPECT_EQ(panes[1]->tab_ids, (Ids{"t3"}));
  EXPECT_EQ(panes[1]->showing, "t3");
}

TEST(PaneLayoutJson, SizesThatDoNotFitGiveEqualShares) {
  struct Case {
    const char* sizes;
    std::vector<double> read;
  };
  // Text is dropped before counting: [2, "x", 1] leaves two numbers for two panes and is used,
  // while [2, 1, 3, "x"] leaves three and falls back to 1 and 1. A zero or negative number spoils
  // the whole list, not just its own entry.
  const std::vector<Case> cases{
      {"[2, 1]", {2.0, 1.0}},        {"[0.5, 4e2]", {0.5, 400.0}}, {"[2]", {1.0, 1.0}},
      {"[2, 0]", {1.0, 1.0}},        {"[-2, 1]", {1.0, 1.0}},      {"[2, 1, 3, \"x\"]", {1.0, 1.0}},
      {"[2, \"x\", 1]", {2.0, 1.0}}, {"\"2,1\"", {1.0, 1.0}},      {"null", {1.0, 1.0}},
  };
  for (const auto& c : cases) {
    Json value = stored_split("row", {stored_pane({"/n/a.md"}), stored_pane({"/n/b.md"})});
    value["sizes"] = Json::parse(c.sizes);
    const auto layout = layout_from_stored_json(value, resolve);
    ASSERT_TRUE(layout) << c.sizes;
    EXPECT_EQ(std::get<Split>(layout->root.value).sizes, c.read) << c.sizes;
  }
  // A missing member reads as null and takes the same path.
  Json no_sizes = stored_split("row", {stored_pane({"/n/a.md"}), stored_pane({"/n/b.md"})});
  no_sizes.erase("sizes");
  ASSERT_TRUE(layout_from_stored_json(no_sizes, resolve));
  EXPECT_EQ(std::get<Split>(layout_from_stored_json(no_sizes, resolve)->root.value).sizes, (std::vector<double>{1, 1}));
}

TEST(PaneLayoutJson, RefusesMalformedLayoutsAsAWhole) {
  // All but the last are refused while the tree is being read: not an object, or a wrong type,
  // dir, tabs or children. The last is well formed and its four tabs are open, so it passes the
  // reader and falls at the limit check after normalising.
  const std::vector<const char*> refused{
      R"([])",
      R"("pane")",
      R"({"tabs":["/n/a.md"]})",
      R"({"type":"Pane","tabs":["/n/a.md"]})",
      R"({"type":"window","tabs":["/n/a.md"]})",
      R"({"type":1,"tabs":["/n/a.md"]})",
      R"({"type":"pane"})",
      R"({"type":"pane","tabs":"/n/a.md"})",
      R"({"type":"pane","tabs":["/n/a.md",3]})",
      R"({"type":"split","dir":"Row","sizes":[1,1],"children":[{"type":"pane","tabs":[]},{"type":"pane","tabs":[]}]})",
      R"({"type":"split","sizes":[1],"children":[{"type":"pane","tabs":[]}]})",
      R"({"type":"split","dir":"row","sizes":[1]})",
      R"({"type":"split","dir":"row","children":{"a":{"type":"pane","tabs":[]}}})",
      // One bad child spoils the whole layout.
      R"({"type":"split","dir":"row","children":[{"type":"pane","tabs":["/n/a.md"]},{"type":"pane","tabs":[null]}]})",
      // Four across after reading.
      R"({"type":"split","dir":"row","children":[{"type":"pane","tabs":["/n/a.md"]},{"type":"pane","tabs":["/n/b.md"]},)"
      R"({"type":"pane","tabs":["/n/c.md"]},{"type":"pane","tabs":["/n/d.md"]}]})",
  };
  for (const char* text : refused) EXPECT_EQ(read(text), std::nullopt) << text;
}

// A pane wrapped in `levels` single-child splits of alternating direction.
Json nested(int levels) {
  // The pane ends up at depth `levels`, so the argument is the very depth the reader must accept
  // or refuse.
  Json node = stored_pane({"/n/a.md"});
  for (int i = 0; i < levels; ++i) node = stored_split(i % 2 == 0 ? "row" : "column", {std::move(node)});
  return node;
}

TEST(PaneLayoutJson, ReadsEightLevelsBelowTheRootButNotNine) {
  const auto eight = layout_from_stored_json(nested(8), resolve);
  ASSERT_TRUE(eight);
  // Each split has a single child and gives way to it. The pane was read first and holds p2; the
  // splits took 3 to 10, and the counter stays there although they are gone.
  EXPECT_EQ(eight->root, PaneNode(Pane{.id = "p2", .tab_ids = {"t1"}, .showing = "t1"})) << "normalised to the pane";
  EXPECT_EQ(eight->next, 10u) << "one pane and eight splits were numbered";
  EXPECT_EQ(layout_from_stored_json(nested(9), resolve), std::nullopt);
}

TEST(PaneLayoutJson, NumbersInPostOrderAndFocusesTheFirstPane) {
  // Children are numbered before their split, with one counter for both kinds: a.md p2, b.md p3,
  // the column s4, c.md p5, the row s6.
  const Json value = stored_split(
      "row", {stored_split("column", {stored_pane({"/n/a.md"}), stored_pane({"/n/b.md"})}), stored_pane({"/n/c.md"})},
      Json::parse("[3, 1]"));
  const auto layout = layout_from_stored_json(value, resolve);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout_to_page_json(layout->root).dump(),
            R"({"type":"split","id":"s6","dir":"row","sizes":[3.0,1.0],"children":[)"
            R"({"type":"split","id":"s4","dir":"column","sizes":[1.0,1.0],"children":[)"
            R"({"type":"pane","id":"p2","tabIds":["t1"],"showing":"t1"},)"
            R"({"type":"pane","id":"p3","tabIds":["t2"],"showing":"t2"}]},)"
            R"({"type":"pane","id":"p5","tabIds":["t3"],"showing":"t3"}]})");
  EXPECT_EQ(layout->focused, "p2");
  EXPECT_EQ(layout->next, 6u);
}

TEST(PaneLayoutJson, StalePanesDropOutAndTheFocusMovesOn) {
  // The closed document is read as p2, then come p3, p4, the inner row s5 and the outer row s6.
  // Normalising drops p2 and dissolves s5 into s6: its size 2 is shared 1 to 3, giving 0.5 and
  // 1.5. The focus was on p2 and goes to the next pane in the old order, p3.
  const Json value =
      stored_split("row",
                   {stored_pane({"/n/gone.md"}),
                    stored_split("row", {stored_pane({"/n/a.md"}), stored_pane({"/n/b.md"})}, Json::parse("[1, 3]"))},
                   Json::parse("[1, 2]"));
  const auto layout = layout_from_stored_json(value, resolve);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->root, PaneNode(Split{.id = "s6",
                                         .sizes = {0.5, 1.5},
                                         .children = {Pane{.id = "p3", .tab_ids = {"t1"}, .showing = "t1"},
                                                      Pane{.id = "p4", .tab_ids = {"t2"}, .showing = "t2"}},
                                         .dir = SplitDir::Row}));
  EXPECT_EQ(layout->focused, "p3");

  // Neither pane has an open tab. They and their split used 2 to 4, so the empty pane that
  // replaces them is p5; the result is a layout, not a refusal.
  const auto nothing_open =
      read(R"({"type":"split","dir":"row","children":[{"type":"pane","tabs":["/x"]},{"type":"pane","tabs":[]}]})");
  ASSERT_TRUE(nothing_open);
  EXPECT_EQ(nothing_open->root, PaneNode(Pane{.id = "p5"}));
  EXPECT_EQ(nothing_open->focused, "p5");
}

// A layout made by moving tabs: a row of a column (a, b) and c, and d beside c.
PaneLayout arranged() {
  PaneLayout layout = default_layout();
  for (const char* tab : {"t1", "t2", "t3", "t4", "t5"}) add_tab_to_focused_pane(layout, tab);
  // The focus goes along with t3, and the last move relies on it: layout.focused is then t3's
  // pane. The move of t2 leaves the focus alone.
  EXPECT_TRUE(move_tab(layout, "t3", "p1", PaneSide::Right, std::nullopt, true));
  EXPECT_TRUE(move_tab(layout, "t2", "p1", PaneSide::Bottom, std::nullopt, false));
  EXPECT_TRUE(move_tab(layout, "t4", layout.focused, PaneSide::Right, std::nullopt, false));
  EXPECT_TRUE(set_split_sizes(layout, std::get<Split>(layout.root.value).id, std::vector<double>{2, 0.5, 0.5}));
  return layout;
}

TEST(PaneLayoutJson, ALayoutReadBackFromItsStoredFormIsTheSame) {
  const PaneLayout original = arranged();
  ASSERT_EQ(pane_count(original), 4u);
  const Json stored = layout_to_stored_json(original.root, key_of);
  const auto read_back = layout_from_stored_json(Json::parse(stored.dump()), resolve);
  ASSERT_TRUE(read_back);
  // Ids are made anew, so the stored forms and the arrangement of tabs are what must agree.
  EXPECT_EQ(layout_to_stored_json(read_back->root, key_of), stored);
  for (const Pane* pane : collect_panes(original.root)) {
    // Ids differ between the two layouts, so the counterpart is found through its first tab. This
    // needs each pane to hold at least one.
    const Pane* again = pane_of_tab(*read_back, pane->tab_ids.front());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tab_ids, pane->tab_ids);
    EXPECT_EQ(again->showing, pane->showing);
    EXPECT_EQ(describe_pane_place(*read_back, again->id), describe_pane_place(original, pane->id));
  }
  // A layout that came from the reader reads back identically, ids and all.
  EXPECT_EQ(layout_from_stored_json(layout_to_stored_json(read_back->root, key_of), resolve), read_back);
}

TEST(PaneLayoutJson, SettingsKeepOnlyLayoutsOfSeveralPanes) {
  const PaneLayout layout = arranged();
  const auto kept = layout_for_settings(layout, key_of);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, layout_to_stored_json(layout.root, key_of));

  PaneLayout single = default_layout();
  add_tab_to_focused_pane(single, "t1");
  EXPECT_EQ(layout_for_settings(single, key_of), std::nullopt);

  // Tabs without a document key leave their panes empty; what remains is one pane.
  PaneLayout untitled = default_layout();
  for (const char* tab : {"t1", "t8"}) add_tab_to_focused_pane(untitled, tab);
  // t8 is alone in the second pane, so that pane is written without tabs and dropped on reading
  // back.
  ASSERT_TRUE(move_tab(untitled, "t8", "p1", PaneSide::Right, std::nullopt, false));
  EXPECT_EQ(layout_for_settings(untitled, key_of), std::nullopt);
}

}  // namespace
}  // namespace tv
