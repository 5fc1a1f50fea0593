/*
 * Checks, on small JSON objects built in memory, how the table states of closed files are stamped,
 * taken out, pruned and stored. The earlier tests call the single steps, the later ones the
 * closing and opening calls that combine them. Several checks compare the keys in order, since
 * order decides between equal stamps. Stamps are passed in as fixed numbers, so no result depends
 * on the clock.
 */
#include "core/settings/closed_tables.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tv {
namespace {

// "é" composed (NFC) and decomposed (NFD).
const std::string composed = "/d/caf\xc3\xa9.csv";
// The two spellings differ in bytes, so a plain string comparison would take them for two files.
const std::string decomposed = "/d/cafe\xcc\x81.csv";

// `table` ends up as the only width in `w`, which makes entries distinguishable when compared. A
// null `stamp` leaves `closed` out altogether.
Json entry(int table, Json stamp) {
  Json e{{"tables", Json{{"0|a", Json{{"w", Json::array({table})}, {"h", Json::array()}}}}}};
  if (!stamp.is_null()) e["closed"] = std::move(stamp);
  return e;
}

// Lists the keys in iteration order, so comparing the result checks positions as well as
// membership.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ClosedTables, StampIsANonNegativeIntegerOrZero) {
  struct Case {
    Json entry;
    std::uint64_t stamp;
  };
  // The second stamp is the largest unsigned 64-bit number, which a signed read could not hold.
  // The text "7" and the fraction 2.5 are not converted but give 0, as do entries that are no
  // objects.
  const std::vector<Case> cases{
      {Json{{"closed", 42}}, 42}, {Json{{"closed", 18446744073709551615u}}, 18446744073709551615u},
      {Json{{"closed", -1}}, 0},  {Json{{"closed", 2.5}}, 0},
      {Json{{"closed", "7"}}, 0}, {Json{{"tables", Json::object()}}, 0},
      {Json::array({1}), 0},      {Json(7), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(closed_stamp(c.entry), c.stamp) << c.entry.dump();
}

TEST(ClosedTables, TakeRemovesEverySpellingOfThePathAndReturnsTheNewest) {
  struct Case {
    std::string name;
    Json map;
    std::string path;
    std::optional<Json> taken;
    std::vector<std::string> left;
  };
  // In the second case the larger stamp, 30, stands before the 20, so a rule that simply took the
  // last match would fail; in the third, both stamps are 7 and only position decides.
  const std::vector<Case> cases{
      {"an NFD key is found by the NFC path",
       Json{{"/d/a.csv", entry(1, 5)}, {decomposed, entry(2, 9)}},
       composed,
       entry(2, 9),
       {"/d/a.csv"}},
      {"of two spellings the larger stamp wins, wherever it stands",
       Json{{decomposed, entry(2, 30)}, {"/d/a.csv", entry(1, 5)}, {composed, entry(3, 20)}},
       decomposed,
       entry(2, 30),
       {"/d/a.csv"}},
      {"of equal stamps the later one in the map",
       Json{{composed, entry(1, 7)}, {decomposed, entry(2, 7)}},
       composed,
       entry(2, 7),
       {}},
      {"a missing or bad stamp counts as 0, below any real one",
       Json{{composed, entry(1, 1)}, {decomposed, entry(2, nullptr)}},
       composed,
       entry(1, 1),
       {}},
      {"no match leaves the map alone", Json{{"/d/a.csv", entry(1, 5)}}, "/d/b.csv", std::nullopt, {"/d/a.csv"}},
      {"case is not folded", Json{{"/d/A.csv", entry(1, 5)}}, "/d/a.csv", std::nullopt, {"/d/A.csv"}},
  };
  // Each case is copied because taking edits the map, whose remaining keys are checked next.
  for (Case c : cases) {
    EXPECT_EQ(take_closed_table(c.map, c.path), c.taken) << c.name;
    EXPECT_EQ(keys_of(c.map), c.left) << c.name;
  }
}

TEST(ClosedTables, PruneDropsTheOldestAndKeepsTheOrderOfTheRest) {
  Json tables = Json::object();
  // The stamps rise from 1000 to 1099 with the position, so the oldest entries are also the first
  // ones.
  for (int i = 0; i < 100; ++i) tables[fmt::format("/t{}", i)] = Json{{"closed", 1000 + i}};
  Json unchanged = tables;
  prune_closed_tables(unchanged);
  EXPECT_EQ(unchanged, tables) << "100 entries are within the limit";

  // Two more: the oldest (/t0, then /t1) go; the rest stay where they were.
  tables["/new1"] = Json{{"closed", 5000}};
  tables["/new2"] = Json{{"closed", 5001}};
  // 102 entries are two over the limit: stamps 1000 and 1001 go, and the two new keys stay at the
  // end.
  prune_closed_tables(tables);
  std::vector<std::string> expected;
  for (int i = 2; i < 100; ++i) expected.push_back(fmt::format("/t{}", i));
  expected.insert(expected.end(), {"/new1", "/new2"});
  EXPECT_EQ(keys_of(tables), expected);

  // Among equal smallest stamps the first goes, again and again; no stamp counts as 0.
  Json equal = Json::object();
  // Of 103 entries three must go. All but /e1 count as 0, so the passes remove /e0, /e2 and /e3 in
  // turn, skipping /e1 with its 9; /e1 and /e4 then lead the list.
  for (int i = 0; i < 103; ++i) equal[fmt::format("/e{}", i)] = i == 1 ? Json{{"closed", 9}} : Json::object();
  prune_closed_tables(equal);
  ASSERT_EQ(equal.size(), 100u);
  const auto keys = keys_of(equal);
  EXPECT_EQ(keys.front(), "/e1") << "the only stamped entry outlives three unstamped ones before it";
  EXPECT_EQ(keys[1], "/e4");
  EXPECT_EQ(keys.back(), "/e102");
}

TEST(ClosedTables, ClosingAFileRemembersItsTablesOnce) {
  const Json sizes{{"0|a;b", Json{{"w", Json::array({80, nullptr})}, {"h", Json::array()}}}};
  const Json view_state{{"scroll", 3}, {"tables", sizes}};

  // The file is first stored under the decomposed spelling and then closed under the composed one,
  // so the old entry must be found by its normalised path.
  std::optional<Json> closed = Json{{decomposed, entry(1, 4)}, {"/d/other.csv", entry(2, 5)}};
  remember_closed_tables(closed, composed, view_state, 77);
  EXPECT_EQ(closed, (Json{{"/d/other.csv", entry(2, 5)}, {composed, Json{{"tables", sizes}, {"closed", 77}}}}))
      << "the older spelling goes, the new entry comes last";

  // The lookup uses the other spelling again, this time against the key just written. Neither
  // `scroll` nor the stamp 77 may appear in the result.
  const auto taken = take_closed_view_state(closed, decomposed);
  EXPECT_EQ(taken, (Json{{"tables", sizes}})) << "only the sizes come back";
  EXPECT_EQ(take_closed_view_state(closed, composed), std::nullopt) << "used once";
  EXPECT_EQ(closed, (Json{{"/d/other.csv", entry(2, 5)}}));
  // This takes the last entry, which is what makes the whole object disappear in the next check.
  EXPECT_EQ(take_closed_view_state(closed, "/d/other.csv"), (Json{{"tables", entry(2, 5)["tables"]}}));
  EXPECT_EQ(closed, std::nullopt) << "the empty map is removed";
}

TEST(ClosedTables, ClosingWithoutSizesChangesNothingButAnEmptyMap) {
  // Each value fails at a different point: no view state at all, no `tables` member, an empty
  // object, an array in place of an object, and a view state that is itself a string.
  const std::vector<std::optional<Json>> no_sizes{std::nullopt, Json{{"scroll", 1}}, Json{{"tables", Json::object()}},
                                                  Json{{"tables", Json::array({1})}}, Json("x")};
  for (const auto& view_state : no_sizes) {
    std::optional<Json> closed = Json{{"/d/a.csv", entry(1, 5)}};
    remember_closed_tables(closed, "/d/a.csv", view_state, 9);
    EXPECT_EQ(closed, (Json{{"/d/a.csv", entry(1, 5)}})) << "untouched, even the entry of the same file";
    // The same call is repeated with an empty and an absent object, because a temporary empty
    // object made along the way must not be left behind.
    std::optional<Json> empty = Json::object();
    remember_closed_tables(empty, "/d/a.csv", view_state, 9);
    EXPECT_EQ(empty, std::nullopt) << "an empty map goes";
    std::optional<Json> absent;
    remember_closed_tables(absent, "/d/a.csv", view_state, 9);
    EXPECT_EQ(absent, std::nullopt);
  }

  // An entry whose tables are empty is still taken out, and gives no view state.
  std::optional<Json> closed = Json{{"/d/a.csv", Json{{"tables", Json::object()}, {"closed", 1}}}};
  EXPECT_EQ(take_closed_view_state(closed, "/d/a.csv"), std::nullopt);
  // Its only entry was used up, so the object goes too, although the call returned nothing.
  EXPECT_EQ(closed, std::nullopt);
}

TEST(ClosedTables, WithAHundredEntriesClosingAnotherDropsTheOldest) {
  std::optional<Json> closed = Json::object();
  for (int i = 0; i < 100; ++i)
    (*closed)[fmt::format("/t{}.csv", i)] = entry(i, i == 40 ? Json(nullptr) : Json(100 + i));
  // Only the `tables` of the helper's entry are passed on; the stamp stored is the argument
  // 1'000'000. The new entry makes 101, so exactly one has to go.
  remember_closed_tables(closed, "/new.csv", Json{{"tables", entry(7, 1)["tables"]}}, 1'000'000);
  ASSERT_EQ(closed->size(), 100u);
  EXPECT_FALSE(closed->contains("/t40.csv")) << "no stamp counts as oldest";
  // /t0.csv has the smallest real stamp, 100, and stands first, yet it stays because the missing
  // stamp of /t40.csv ranks below it.
  EXPECT_TRUE(closed->contains("/t0.csv"));
  EXPECT_EQ(keys_of(*closed).back(), "/new.csv");
}

}  // namespace
}  // namespace tv
