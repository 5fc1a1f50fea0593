#include "core/settings/closed_tables.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(ClosedTables, StampIsANonNegativeIntegerOrZero) {
  struct Case {
    Json entry;
    std::uint64_t stamp;
  };
  const std::vector<Case> cases{
      {Json{{"closed", 42}}, 42}, {Json{{"closed", 18446744073709551615u}}, 18446744073709551615u},
      {Json{{"closed", -1}}, 0},  {Json{{"closed", 2.5}}, 0},
      {Json{{"closed", "7"}}, 0}, {Json{{"tables", Json::object()}}, 0},
      {Json::array({1}), 0},      {Json(7), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(closed_stamp(c.entry), c.stamp) << c.entry.dump();
}

TEST(ClosedTables, PruneDropsTheOldestMovingTheLastIntoItsPlace) {
  Json tables = Json::object();
  for (int i = 0; i < 100; ++i) tables[fmt::format("/t{}", i)] = Json{{"closed", 1000 + i}};
  Json unchanged = tables;
  prune_closed_tables(unchanged);
  EXPECT_EQ(unchanged, tables) << "100 entries are within the limit";

  // Two more: the oldest (/t0, then /t1) go, each replaced by the entry that was last.
  tables["/new1"] = Json{{"closed", 5000}};
  tables["/new2"] = Json{{"closed", 5001}};
  prune_closed_tables(tables);
  ASSERT_EQ(tables.size(), 100u);
  EXPECT_FALSE(tables.contains("/t0"));
  EXPECT_FALSE(tables.contains("/t1"));
  auto it = tables.begin();
  EXPECT_EQ(it.key(), "/new2");
  ++it;
  EXPECT_EQ(it.key(), "/new1");
  ++it;
  EXPECT_EQ(it.key(), "/t2");
  EXPECT_EQ((--tables.end()).key(), "/t99");

  // Among equal smallest stamps the first goes; entries without a stamp count as 0.
  Json equal = Json::object();
  for (int i = 0; i < 101; ++i) equal[fmt::format("/e{}", i)] = i == 50 ? Json{{"closed", 9}} : Json::object();
  prune_closed_tables(equal);
  EXPECT_FALSE(equal.contains("/e0"));
  EXPECT_EQ(equal.begin().key(), "/e100");
}

}  // namespace
}  // namespace tv
