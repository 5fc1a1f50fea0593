/*
 * Exercises the pane tree: counts and lookups, normalising, moving tabs, focus, sizes and place
 * names. The builders make trees directly, without any check, so a test can start from a shape
 * that still needs normalising. Removing a tab leaves an emptied pane in the tree, and
 * normalize_layout is what drops it and moves the focus on; move_tab covers both steps in one
 * call. Many tests compare whole layouts, so ids and the counter `next`, which holds the last
 * number given out, are part of the result.
 */
#include "core/documents/pane_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace tv {
namespace {

using Ids = std::vector<std::string>;

// Showing stays empty unless given, even when the pane has tabs; tests that are only about shape
// leave it out.
PaneNode pane(std::string id, Ids tabs, std::optional<std::string> showing = std::nullopt) {
  return Pane{.id = std::move(id), .tab_ids = std::move(tabs), .showing = std::move(showing)};
}

// Nothing here ties the number of sizes to the number of children, and the case of a child without
// a size depends on that.
PaneNode split(SplitDir dir, std::string id, std::vector<double> sizes, std::vector<PaneNode> children) {
  return Split{.id = std::move(id), .sizes = std::move(sizes), .children = std::move(children), .dir = dir};
}
PaneNode row(std::string id, std::vector<double> sizes, std::vector<PaneNode> children) {
  return split(SplitDir::Row, std::move(id), std::move(sizes), std::move(children));
}
PaneNode column(std::string id, std::vector<double> sizes, std::vector<PaneNode> children) {
  return split(SplitDir::Column, std::move(id), std::move(sizes), std::move(children));
}

// `next` should be no lower than the highest number used in the tree, or a new id could repeat an
// old one. With next at 3, the next pane made is p4.
PaneLayout layout_of(PaneNode root, std::string focused, std::uint64_t next) {
  return PaneLayout{.focused = std::move(focused), .root = std::move(root), .next = next, .collapsed = false};
}

// One pane p1 holding the given tabs, showing the first.
PaneLayout one_pane(const Ids& tabs) {
  PaneLayout layout = default_layout();
  for (const auto& tab : tabs) add_tab_to_focused_pane(layout, tab);
  return layout;
}

// The result as readable text, so that a failing comparison shows the message.
std::string outcome(const PaneResult& result) {
  if (result) return "ok";
  // An error with ErrorCode::None has no code name and reads "[no code]".
  return fmt::format("{} [{}]", result.error().message, error_code_name(result.error().code).value_or("no code"));
}
std::string outcome(const ControlError& error) {
  // Wrapped as a failed result, so that expected and actual errors go through the same formatting.
  return outcome(std::unexpected(error));
}

constexpr auto Left = PaneSide::Left;
constexpr auto Right = PaneSide::Right;
constexpr auto Top = PaneSide::Top;
constexpr auto Bottom = PaneSide::Bottom;
// No side means into the target pane's own strip; a side means a new pane next to the target.
constexpr std::optional<PaneSide> Into = std::nullopt;

TEST(PaneLayout, NewLayoutIsOneEmptyFocusedPane) {
  const PaneLayout layout = default_layout();
  // The counter starts at 1 because p1 has used that number.
  EXPECT_EQ(layout, layout_of(pane("p1", {}), "p1", 1));
  EXPECT_EQ(pane_ids(layout), Ids{"p1"});
  EXPECT_EQ(focused_showing_tab(layout), std::nullopt);
}

TEST(PaneLayout, CountsPanesAcrossAndDown) {
  struct Case {
    const char* name;
    PaneNode node;
    std::size_t across, down;
  };
  // Counts add up along a split's direction and take the largest child the other way: a column of
  // three beside a single pane is 2 across and 3 down. A split without children counts 0 along its
  // direction and 1 the other way.
  const std::vector<Case> cases{
      {"pane", pane("p1", {"t1"}), 1, 1},
      {"row of two", row("s1", {1, 1}, {pane("p1", {"t1"}), pane("p2", {"t2"})}), 2, 1},
      {"column in a row",
       row("s1", {1, 1},
           {column("s2", {1, 1, 1}, {pane("a", {"1"}), pane("b", {"2"}), pane("c", {"3"})}), pane("d", {"4"})}),
       2, 3},
      {"empty row", row("s1", {}, {}), 0, 1},
      {"empty column", column("s1", {}, {}), 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panes_across(c.node), c.across) << c.name;
    EXPECT_EQ(panes_down(c.node), c.down) << c.name;
  }
}

TEST(PaneLayout, AddAndRemoveTabsKeepTheShownTabSensible) {
  PaneLayout layout = one_pane({"t1", "t2", "t3"});
  EXPECT_EQ(layout.root, pane("p1", {"t1", "t2", "t3"}, "t1"));
  add_tab_to_focused_pane(layout, "t2");  // already placed: nothing happens
  EXPECT_EQ(layout.root, pane("p1", {"t1", "t2", "t3"}, "t1"));

  // Set by hand so that the shown tab is the one removed. t3 then slides into its position and is
  // shown.
  std::get<Pane>(layout.root.value).showing = "t2";
  remove_tab_from_panes(layout, "t2");  // the tab that takes its place is shown
  EXPECT_EQ(layout.root, pane("p1", {"t1", "t3"}, "t3"));
  remove_tab_from_panes(layout, "t3");  // none takes its place: the one before
  EXPECT_EQ(layout.root, pane("p1", {"t1"}, "t1"));
  // The pane stays in the tree without tabs, since removing a tab does not normalise.
  remove_tab_from_panes(layout, "t1");
  EXPECT_EQ(layout.root, pane("p1", {}, std::nullopt));
  remove_tab_from_panes(layout, "t9");  // unknown: nothing happens
  EXPECT_EQ(layout.root, pane("p1", {}, std::nullopt));

  PaneLayout lost_focus = one_pane({});
  // No pane has this id, so the new tab finds no place and the layout is left as it was.
  lost_focus.focused = "p7";
  add_tab_to_focused_pane(lost_focus, "t1");
  EXPECT_EQ(lost_focus.root, pane("p1", {}));
}

TEST(PaneLayout, RemovingEveryTabLeavesOneFreshFocusedPane) {
  PaneLayout layout = layout_of(row("s3", {1, 1}, {pane("p1", {"t1"}, "t1"), pane("p2", {"t2"}, "t2")}), "p2", 3);
  // Taken while both panes are still in use, as normalize_layout wants the order from before the
  // change.
  const Ids before = pane_ids(layout);
  remove_tab_from_panes(layout, "t1");
  remove_tab_from_panes(layout, "t2");
  normalize_layout(layout, before);
  // Neither old pane is kept for reuse: a new one is made, with the number after 3, and takes the
  // focus.
  EXPECT_EQ(layout, layout_of(pane("p4", {}), "p4", 4));
}

TEST(PaneLayout, NormalisationFlattensTheTree) {
  struct Case {
    const char* name;
    PaneNode in;
    PaneNode out;
  };
  // A dissolved split hands its own size to its children in proportion. In the second case s2 has
  // size 2 and shares 1 to 3, so the children get 2 * 1/4 = 0.5 and 2 * 3/4 = 1.5, while p3 keeps
  // 1. In the third, losing p4 leaves s2 with the row s3 alone; s3 takes over the size 1 and
  // splits it into 0.5 and 0.5. The outer split keeps its id throughout.
  const std::vector<Case> cases{
      {"a split left with one child gives way to it", column("s1", {1, 1}, {pane("p1", {"t1"}), pane("p2", {})}),
       pane("p1", {"t1"})},
      {"a row inside a row shares out its size",
       row("s1", {2, 1}, {row("s2", {1, 3}, {pane("p1", {"t1"}), pane("p2", {"t2"})}), pane("p3", {"t3"})}),
       row("s1", {0.5, 1.5, 1}, {pane("p1", {"t1"}), pane("p2", {"t2"}), pane("p3", {"t3"})})},
      {"a column emptied to one row child dissolves into the outer row",
       row("s1", {1, 1},
           {column("s2", {1, 1}, {row("s3", {1, 1}, {pane("p1", {"t1"}), pane("p2", {"t2"})}), pane("p4", {})}),
            pane("p3", {"t3"})}),
       row("s1", {0.5, 0.5, 1}, {pane("p1", {"t1"}), pane("p2", {"t2"}), pane("p3", {"t3"})})},
      {"a child without a size is dropped",
       row("s1", {1, 1}, {pane("p1", {"t1"}), pane("p2", {"t2"}), pane("p3", {"t3"})}),
       row("s1", {1, 1}, {pane("p1", {"t1"}), pane("p2", {"t2"})})},
      {"a column inside a row stays",
       row("s1", {1, 1}, {column("s2", {1, 1}, {pane("a", {"1"}), pane("b", {"2"})}), pane("c", {"3"})}),
       row("s1", {1, 1}, {column("s2", {1, 1}, {pane("a", {"1"}), pane("b", {"2"})}), pane("c", {"3"})})},
  };
  for (const auto& c : cases) {
    // The last case has no pane p1, so its focus moves, which is why the root and the counter are
    // compared rather than the whole layout.
    PaneLayout layout = layout_of(c.in, "p1", 9);
    normalize_layout(layout, pane_ids(layout));
    EXPECT_EQ(layout.root, c.out) << c.name;
    // Flattening makes no new nodes, so it must not use up a number.
    EXPECT_EQ(layout.next, 9u) << c.name;
  }
}

// Sizes are any positive finite numbers, such as the page or an agent may set: near the
// largest double their sum overflows, and a dissolved split must still share out its size.
TEST(PaneLayout, DissolvingASplitOfHugeOrTinySizesKeepsEverySizePositive) {
  // Half the largest double: two of these just add up to it, while two of the largest itself
  // overflow to infinity.
  const double huge = std::numeric_limits<double>::max() / 2;
  struct Case {
    const char* name;
    std::vector<double> inner;
    double outer;
    std::vector<double> expected;
  };
  // Each case needs care with the order of arithmetic. For huge inside huge, multiplying outer by
  // inner before dividing would overflow, though the result, huge / 2, is an ordinary double. In
  // the last case 1e-300 divided by about 9e307 is far below the smallest double and would round
  // to zero; the expected size is the smallest positive one instead, since zero is not a valid
  // size.
  const std::vector<Case> cases{
      {"two huge sizes", {huge, huge}, 1, {0.5, 0.5}},
      {"huge inside huge", {huge, huge}, huge, {huge / 2, huge / 2}},
      {"the largest double", {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()}, 4, {2, 2}},
      {"a factor beyond the doubles", {huge, 1e-300}, 1, {1, std::numeric_limits<double>::denorm_min()}},
  };
  for (const auto& c : cases) {
    PaneLayout layout = layout_of(
        row("s1", {c.outer, 1}, {row("s2", c.inner, {pane("p1", {"t1"}), pane("p2", {"t2"})}), pane("p3", {"t3"})}),
        "p1", 3);
    normalize_layout(layout, pane_ids(layout));
    // The third size belongs to p3, which was in s1 all along, so it stays 1 whatever the inner
    // sizes were.
    EXPECT_EQ(std::get<Split>(layout.root.value).sizes, (std::vector<double>{c.expected[0], c.expected[1], 1}))
        << c.name;
  }
  // Sizes that the page or an agent set go the same way: the row s3 dissolves into s1 once
  // the column around it loses its other pane.
  PaneLayout layout = layout_of(
      row("s1", {1, 1},
          {column("s2", {1, 1}, {row("s3", {1, 1}, {pane("p1", {"t1"}), pane("p2", {"t2"})}), pane("p4", {"t4"})}),
           pane("p3", {"t3"})}),
      "p1", 4);
  ASSERT_TRUE(set_split_sizes(layout, "s3", std::vector<double>{huge, huge}).has_value());
  // t4 was alone in p4, so moving it out drops p4 and leaves s2 with s3 alone. move_tab normalises
  // on its own: s3 takes the size 1 of s2 and shares it evenly.
  ASSERT_TRUE(move_tab(layout, "t4", "p3", Into, std::nullopt, false).has_value());
  EXPECT_EQ(std::get<Split>(layout.root.value).sizes, (std::vector<double>{0.5, 0.5, 1}));
}

TEST(PaneLayout, FocusLeavingARemovedPaneGoesToTheNextOneInTheOldOrder) {
  struct Case {
    const char* name;
    std::string focused;
    Ids before;
    std::string expected;
  };
  // After the change p2 and p4 are gone.
  const PaneNode after = row("s9", {1, 1, 1}, {pane("p1", {"t1"}), pane("p3", {"t3"}), pane("p5", {"t5"})});
  // The search runs forward from the lost pane in `before` and takes the first id still in the
  // tree. Panes ahead of it are not considered: with p4 last in the list, p3 is passed over and
  // the focus goes to p5, the last pane of the new tree.
  const std::vector<Case> cases{
      {"still there", "p3", {"p1", "p2", "p3", "p4", "p5"}, "p3"},
      {"the next in the old order", "p2", {"p1", "p2", "p3", "p4", "p5"}, "p3"},
      {"skips panes that are gone too", "p4", {"p1", "p4", "p2", "p5"}, "p5"},
      {"none after it: the last pane", "p4", {"p1", "p3", "p4"}, "p5"},
      {"not in the list: from its start", "p8", {"p2", "p3"}, "p3"},
      {"an empty list: the last pane", "p2", {}, "p5"},
  };
  for (const auto& c : cases) {
    PaneLayout layout = layout_of(after, c.focused, 9);
    normalize_layout(layout, c.before);
    EXPECT_EQ(layout.focused, c.expected) << c.name;
  }
}

TEST(MoveTab, SplittingOffAPaneUsesOnePaneIdAndOneSplitId) {
  PaneLayout alone = one_pane({"t1"});
  const PaneLayout before = alone;
  // Allowing this would empty p1 and put the same tab into a new pane in its place, so the move is
  // refused without using any id.
  const auto refused = move_tab(alone, "t1", "p1", Right, std::nullopt, false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            control_error(ErrorCode::None, "That tab is alone in its pane, so it cannot split from itself."));
  EXPECT_EQ(alone, before);

  PaneLayout layout = one_pane({"t1", "t2"});
  ASSERT_TRUE(move_tab(layout, "t2", "p1", Right, std::nullopt, false).has_value());
  // The new pane takes number 2 and the row around both takes 3. Without focus the new pane still
  // shows its tab, but p1 stays focused.
  EXPECT_EQ(layout, layout_of(row("s3", {1, 1}, {pane("p1", {"t1"}, "t1"), pane("p2", {"t2"}, "t2")}), "p1", 3));

  // Joining the existing row still uses up a split id.
  add_tab_to_focused_pane(layout, "t3");
  ASSERT_TRUE(move_tab(layout, "t3", "p1", Left, std::nullopt, true).has_value());
  // The new pane is p4; number 5 went to a split that was not needed, so next is 5 although no s5
  // exists. Joining the row halves the target's share: p1 had 1 and is now 0.5 next to 0.5, while
  // p2 keeps its 1.
  EXPECT_EQ(layout, layout_of(row("s3", {0.5, 0.5, 1},
                                  {pane("p4", {"t3"}, "t3"), pane("p1", {"t1"}, "t1"), pane("p2", {"t2"}, "t2")}),
                              "p4", 5));
}

TEST(MoveTab, BesideAPaneJoinsASplitOfThatDirectionOrWrapsThePane) {
  const PaneLayout start =
      layout_of(row("s3", {2, 1}, {pane("p1", {"t1", "t2"}, "t1"), pane("p2", {"t3"}, "t3")}), "p1", 3);

  PaneLayout right = start;
  ASSERT_TRUE(move_tab(right, "t2", "p1", Right, std::nullopt, false).has_value());
  // The target's size 2 is divided between p1 and the new pane, so the space of p2 does not
  // change.
  EXPECT_EQ(right.root,
            row("s3", {1, 1, 1}, {pane("p1", {"t1"}, "t1"), pane("p4", {"t2"}, "t2"), pane("p2", {"t3"}, "t3")}));

  PaneLayout below = start;
  ASSERT_TRUE(move_tab(below, "t2", "p1", Bottom, std::nullopt, false).has_value());
  // The direction differs from the row's, so p1 is wrapped in a new column. The column inherits
  // p1's size 2 in the row, and its own two children start at 1 each.
  EXPECT_EQ(below.root, row("s3", {2, 1},
                            {column("s5", {1, 1}, {pane("p1", {"t1"}, "t1"), pane("p4", {"t2"}, "t2")}),
                             pane("p2", {"t3"}, "t3")}));

  PaneLayout above = start;
  ASSERT_TRUE(move_tab(above, "t2", "p2", Top, std::nullopt, true).has_value());
  // Top puts the new pane ahead of its target. t2 comes from p1 here, which keeps t1 and so stays.
  EXPECT_EQ(above.root, row("s3", {2, 1},
                            {pane("p1", {"t1"}, "t1"),
                             column("s5", {1, 1}, {pane("p4", {"t2"}, "t2"), pane("p2", {"t3"}, "t3")})}));
  EXPECT_EQ(above.focused, "p4");
}

TEST(MoveTab, IntoAPaneAtAnIndex) {
  struct Case {
    const char* name;
    std::string tab;
    std::string target;
    std::optional<std::uint64_t> index;
    bool focus;
    PaneNode out;
    std::string focused;
  };
  // p1 [t1 t2 t3] showing t2, p2 [t4 t5] showing t5; p1 focused.
  const PaneLayout start =
      layout_of(row("s3", {1, 1}, {pane("p1", {"t1", "t2", "t3"}, "t2"), pane("p2", {"t4", "t5"}, "t5")}), "p1", 3);
  // An index is a position in the strip as it was before the move. For t1 sent to 2 in [t1 t2 t3],
  // position 2 is t3, so t1 lands just before it: [t2 t1 t3]. Without focus the target goes on
  // showing what it showed, and a source that loses its shown tab shows the one that takes its
  // place, here t3 after t2 leaves.
  const std::vector<Case> cases{
      {"to the front", "t3", "p1", 0, false,
       row("s3", {1, 1}, {pane("p1", {"t3", "t1", "t2"}, "t2"), pane("p2", {"t4", "t5"}, "t5")}), "p1"},
      {"later in its own strip", "t1", "p1", 2, false,
       row("s3", {1, 1}, {pane("p1", {"t2", "t1", "t3"}, "t2"), pane("p2", {"t4", "t5"}, "t5")}), "p1"},
      {"beyond the strip appends", "t1", "p1", 99, false,
       row("s3", {1, 1}, {pane("p1", {"t2", "t3", "t1"}, "t2"), pane("p2", {"t4", "t5"}, "t5")}), "p1"},
      {"the shown tab stays shown in its own pane", "t2", "p1", 0, false,
       row("s3", {1, 1}, {pane("p1", {"t2", "t1", "t3"}, "t2"), pane("p2", {"t4", "t5"}, "t5")}), "p1"},
      {"to another pane without focus", "t2", "p2", 1, false,
       row("s3", {1, 1}, {pane("p1", {"t1", "t3"}, "t3"), pane("p2", {"t4", "t2", "t5"}, "t5")}), "p1"},
      {"to another pane with focus", "t1", "p2", std::nullopt, true,
       row("s3", {1, 1}, {pane("p1", {"t2", "t3"}, "t2"), pane("p2", {"t4", "t5", "t1"}, "t1")}), "p2"},
  };
  for (const auto& c : cases) {
    PaneLayout layout = start;
    ASSERT_TRUE(move_tab(layout, c.tab, c.target, Into, c.index, c.focus).has_value()) << c.name;
    EXPECT_EQ(layout.root, c.out) << c.name;
    EXPECT_EQ(layout.focused, c.focused) << c.name;
    // Moves into an existing strip make neither a pane nor a split, so no number is used.
    EXPECT_EQ(layout.next, 3u) << c.name;
  }
}

TEST(MoveTab, TheLastTabLeavingAPaneTakesThePaneAlong) {
  const PaneNode three =
      row("s4", {1, 1, 1}, {pane("p1", {"t1"}, "t1"), pane("p2", {"t2"}, "t2"), pane("p3", {"t3"}, "t3")});
  // The focused pane disappears with its only tab. As the move does not ask for focus, it goes to
  // p3 by the old order and not along with t2 to p1, which also keeps showing t1.
  PaneLayout middle = layout_of(three, "p2", 4);
  ASSERT_TRUE(move_tab(middle, "t2", "p1", Into, std::nullopt, false).has_value());
  EXPECT_EQ(middle.root, row("s4", {1, 1}, {pane("p1", {"t1", "t2"}, "t1"), pane("p3", {"t3"}, "t3")}));
  EXPECT_EQ(middle.focused, "p3") << "the pane after it in the old order";

  PaneLayout last = layout_of(three, "p3", 4);
  ASSERT_TRUE(move_tab(last, "t3", "p1", Into, std::nullopt, false).has_value());
  EXPECT_EQ(last.focused, "p2") << "no pane after it: the last pane";

  PaneLayout with_focus = layout_of(three, "p3", 4);
  // The same move with focus: the target pane wins over the search through the old order.
  ASSERT_TRUE(move_tab(with_focus, "t3", "p1", Into, std::nullopt, true).has_value());
  EXPECT_EQ(with_focus.focused, "p1");
}

// Nine panes: three columns of three, built only through moves.
PaneLayout grid() {
  PaneLayout layout = one_pane({"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"});
  // The columns come first, so that p1, p2 and p4 each head one before anything is put below them.
  // Each of these moves uses a pane and a split number, even when it joins an existing split, so
  // the numbers have gaps and the later panes are looked up by tab. Without focus in any move, p1
  // stays focused.
  EXPECT_TRUE(move_tab(layout, "t4", "p1", Right, std::nullopt, false).has_value());  // p2
  EXPECT_TRUE(move_tab(layout, "t7", "p2", Right, std::nullopt, false).has_value());  // p4
  EXPECT_TRUE(move_tab(layout, "t2", "p1", Bottom, std::nullopt, false).has_value());
  EXPECT_TRUE(move_tab(layout, "t3", pane_of_tab(layout, "t2")->id, Bottom, std::nullopt, false).has_value());
  EXPECT_TRUE(move_tab(layout, "t5", "p2", Bottom, std::nullopt, false).has_value());
  EXPECT_TRUE(move_tab(layout, "t6", pane_of_tab(layout, "t5")->id, Bottom, std::nullopt, false).has_value());
  EXPECT_TRUE(move_tab(layout, "t8", "p4", Bottom, std::nullopt, false).has_value());
  EXPECT_TRUE(move_tab(layout, "t9", pane_of_tab(layout, "t8")->id, Bottom, std::nullopt, false).has_value());
  return layout;
}

TEST(MoveTab, ThreeByThreeIsAllowedAndAFourthAcrossOrDownIsNot) {
  PaneLayout layout = grid();
  ASSERT_EQ(pane_count(layout), 9u);
  EXPECT_EQ(panes_across(layout.root), 3u);
  EXPECT_EQ(panes_down(layout.root), 3u);
  EXPECT_EQ(describe_pane_place(layout, pane_of_tab(layout, "t5")->id), "middle, middle");
  EXPECT_EQ(describe_pane_place(layout, pane_of_tab(layout, "t9")->id), "right, bottom");

  // Goes to p1, which is still focused and now holds t1 and t10. Moving either one leaves the
  // other behind, so no pane is freed and the move would need a tenth.
  add_tab_to_focused_pane(layout, "t10");
  const PaneLayout full = layout;
  const ControlError no_room = control_error(ErrorCode::None, "No room: the limit is 3 panes across and 3 down.");
  // The target is the centre pane, so left or right makes a fourth across and top or bottom a
  // fourth down.
  for (PaneSide side : {Left, Right, Top, Bottom}) {
    for (const char* tab : {"t10", "t1"}) {
      EXPECT_EQ(outcome(move_tab(layout, tab, pane_of_tab(layout, "t5")->id, side, std::nullopt, true)),
                outcome(no_room));
      EXPECT_EQ(layout, full) << "layout and id counter unchanged";
    }
  }
}

TEST(PaneLayout, RefusedChangesLeaveTheLayoutAndCounterAlone) {
  // A full row: p1 [t1 t2], p2 [t3], p3 [t4].
  const PaneLayout start = layout_of(
      row("s3", {1, 1, 1}, {pane("p1", {"t1", "t2"}, "t1"), pane("p2", {"t3"}, "t3"), pane("p3", {"t4"}, "t4")}), "p1",
      5);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string sizes_text = "Parameter sizes needs one positive number for each child of the split.";
  struct Case {
    const char* name;
    std::function<PaneResult(PaneLayout&)> change;
    ControlError error;
  };
  // Each change is run on its own copy of the start layout. The bad sizes stand in different
  // positions, -1 first, 0 second and the NaN last, so looking at the first size alone would not
  // be enough to pass.
  const std::vector<Case> cases{
      {"no such tab", [](PaneLayout& l) { return move_tab(l, "t9", "p1", Into, std::nullopt, true); },
       control_error(ErrorCode::NoSuchTab, "No tab with id \"t9\".")},
      {"no such pane", [](PaneLayout& l) { return move_tab(l, "t1", "p7", Right, std::nullopt, true); },
       control_error(ErrorCode::None, "No pane with id \"p7\".")},
      {"a split id is no pane", [](PaneLayout& l) { return move_tab(l, "t1", "s3", Into, 0, true); },
       control_error(ErrorCode::None, "No pane with id \"s3\".")},
      {"alone", [](PaneLayout& l) { return move_tab(l, "t3", "p2", Top, std::nullopt, false); },
       control_error(ErrorCode::None, "That tab is alone in its pane, so it cannot split from itself.")},
      {"fourth across", [](PaneLayout& l) { return move_tab(l, "t2", "p1", Right, std::nullopt, true); },
       control_error(ErrorCode::None, "No room: the limit is 3 panes across and 3 down.")},
      {"focus no pane", [](PaneLayout& l) { return focus_pane(l, "p9"); },
       control_error(ErrorCode::None, "No pane with id \"p9\".")},
      {"no such split",
       [](PaneLayout& l) {
         return set_split_sizes(l, "p1", std::vector<double>{1, 1});
       },
       control_error(ErrorCode::None, "No split with id \"p1\".")},
      {"too few sizes",
       [](PaneLayout& l) {
         return set_split_sizes(l, "s3", std::vector<double>{1, 1});
       },
       control_error(ErrorCode::None, sizes_text)},
      {"too many sizes",
       [](PaneLayout& l) {
         return set_split_sizes(l, "s3", std::vector<double>{1, 1, 1, 1});
       },
       control_error(ErrorCode::None, sizes_text)},
      {"zero",
       [](PaneLayout& l) {
         return set_split_sizes(l, "s3", std::vector<double>{1, 0, 1});
       },
       control_error(ErrorCode::None, sizes_text)},
      {"negative",
       [](PaneLayout& l) {
         return set_split_sizes(l, "s3", std::vector<double>{-1, 1, 1});
       },
       control_error(ErrorCode::None, sizes_text)},
      {"infinite",
       [inf](PaneLayout& l) {
         return set_split_sizes(l, "s3", std::vector<double>{inf, 1, 1});
       },
       control_error(ErrorCode::None, sizes_text)},
      {"not a number",
       [nan](PaneLayout& l) {
         return set_split_sizes(l, "s3", std::vector<double>{1, 1, nan});
       },
       control_error(ErrorCode::None, sizes_text)},
  };
  for (const auto& c : cases) {
    PaneLayout layout = start;
    // Compared as text, which covers both the message and the code and prints readably on a
    // mismatch.
    EXPECT_EQ(outcome(c.change(layout)), outcome(c.error)) << c.name;
    EXPECT_EQ(layout, start) << c.name;
  }
}

TEST(PaneLayout, FocusAndSizesChangeWhenValid) {
  PaneLayout layout = layout_of(row("s3", {1, 1}, {pane("p1", {"t1"}, "t1"), pane("p2", {"t3"}, "t3")}), "p1", 3);
  ASSERT_TRUE(focus_pane(layout, "p2").has_value());
  EXPECT_EQ(layout.focused, "p2");
  EXPECT_EQ(focused_showing_tab(layout), "t3");
  // Sizes are relative shares and are kept as given, not scaled to a fixed sum.
  ASSERT_TRUE(set_split_sizes(layout, "s3", std::vector<double>{0.25, 3}).has_value());
  EXPECT_EQ(std::get<Split>(layout.root.value).sizes, (std::vector<double>{0.25, 3}));
}

TEST(CheckNewTabPlacement, ReportsWithoutChangingTheLayout) {
  // The row is full across but only one pane down, so the same target can refuse a tab on its
  // right and accept one below.
  PaneLayout full_row = layout_of(
      row("s4", {1, 1, 1}, {pane("p1", {"t1"}, "t1"), pane("p2", {"t2"}, "t2"), pane("p3", {"t3"}, "t3")}), "p2", 4);
  const PaneLayout before = full_row;
  EXPECT_EQ(outcome(check_new_tab_placement(full_row, "p3", Right)),
            "No room: the limit is 3 panes across and 3 down. [no code]");
  EXPECT_EQ(outcome(check_new_tab_placement(full_row, "p3", Bottom)), "ok");
  // p2 holds a single tab, yet this is allowed: the tab to be placed is a new one, so p2 is not
  // emptied by it.
  EXPECT_EQ(outcome(check_new_tab_placement(full_row, "p2", Top)), "ok") << "beside the focused pane";
  // Joining a strip adds no pane, so the limit does not matter here.
  EXPECT_EQ(outcome(check_new_tab_placement(full_row, "p1", Into)), "ok");
  EXPECT_EQ(outcome(check_new_tab_placement(full_row, "p8", Into)), "No pane with id \"p8\". [no code]");
  EXPECT_EQ(full_row, before);
}

TEST(PaneLayout, DescribesWhereAPaneIs) {
  const PaneLayout layout = layout_of(
      row("s1", {1, 1}, {column("s2", {1, 1}, {pane("p1", {"t1"}), pane("p2", {"t2"})}), pane("p3", {"t3"})}), "p1", 3);
  // The word for across comes before the one for down, and a direction with only one pane gets no
  // word. p3 fills the full height, so it is just "right".
  EXPECT_EQ(describe_pane_place(layout, "p3"), "right");
  EXPECT_EQ(describe_pane_place(layout, "p2"), "left, bottom");
  EXPECT_EQ(describe_pane_place(layout, "p1"), "left, top");
  // An unknown id gives the same text as a lone pane, so the text cannot be used to tell whether a
  // pane exists.
  EXPECT_EQ(describe_pane_place(layout, "p9"), "whole window");
  EXPECT_EQ(describe_pane_place(one_pane({"t1"}), "p1"), "whole window");
  const PaneLayout three =
      layout_of(column("s1", {1, 1, 1}, {pane("a", {"1"}), pane("b", {"2"}), pane("c", {"3"})}), "a", 3);
  // Three in a column give top, middle and bottom, with no word for across.
  EXPECT_EQ(describe_pane_place(three, "b"), "middle");
}

TEST(PaneLayout, LooksUpPanesSplitsAndTabs) {
  const PaneLayout layout = layout_of(
      row("s1", {1, 1}, {column("s2", {1, 1}, {pane("p1", {"t1"}), pane("p2", {"t2", "t4"})}), pane("p3", {"t3"})}),
      "p1", 3);
  // The ids come in reading order, depth first, which is also the order that moving the focus
  // relies on.
  EXPECT_EQ(pane_ids(layout), (Ids{"p1", "p2", "p3"}));
  EXPECT_EQ(pane_of_tab(layout, "t4")->id, "p2");
  EXPECT_EQ(pane_of_tab(layout, "t9"), nullptr);
  EXPECT_EQ(find_split(layout.root, "s2")->children.size(), 2u);
  // Panes and splits are looked up separately: an id of the other kind counts as not found and
  // gives null, as does a tab without a place.
  EXPECT_EQ(find_split(layout.root, "p1"), nullptr);
  EXPECT_EQ(find_pane(layout.root, "s1"), nullptr);
}

TEST(PaneLayout, SortsStripsStablyByAnOrder) {
  PaneNode node = row("s1", {1, 1}, {pane("p1", {"x", "t3", "t1", "y"}), pane("p2", {"t4", "t2"})});
  // Each strip is sorted by itself and no tab changes pane. Tabs missing from the order go behind
  // the listed ones and keep their own sequence: x and y were first and last and end up as x, y
  // after t1 and t3.
  sort_pane_tabs(node, Ids{"t1", "t2", "t3", "t4"});
  EXPECT_EQ(node, row("s1", {1, 1}, {pane("p1", {"t1", "t3", "x", "y"}), pane("p2", {"t2", "t4"})}));
}

}  // namespace
}  // namespace tv
