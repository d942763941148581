// Samples into an interval's usage list: runs, sessions, the title of the
// longest run, and the list fitted to the interval.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <tuple>

#include "apps/usage_accumulator.hpp"

namespace quorvel::test {
namespace {

using apps::IntervalAppUsage;
using apps::UsageAccumulator;

struct Sample {
  std::optional<std::string> key;
  std::optional<std::string> title;
};

// `count` samples of the same key and title.
void feed(UsageAccumulator& acc, int count, const Sample& s) {
  for (int i = 0; i < count; ++i) apps::record_sample(acc, s.key, s.title);
}

// Name, seconds, sessions and title of each element, for comparison.
using Row = std::tuple<std::string, std::int64_t, std::int64_t, std::optional<std::string>>;
std::vector<Row> rows(const std::vector<IntervalAppUsage>& list) {
  std::vector<Row> out;
  for (const auto& e : list) out.emplace_back(e.app_name, e.seconds, e.sessions, e.window_title);
  return out;
}

TEST(UsageAccumulatorTest, RunsSessionsAndTheTitleOfTheLongestRun) {
  struct Case {
    const char* name;
    std::function<void(UsageAccumulator&)> samples;
    std::vector<Row> list;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"A 5 s, B 2 s, A 7 s: the 7-second run's last title",
       [](UsageAccumulator& a) {
         feed(a, 5, {"A", "a first"});
         feed(a, 2, {"B", "b"});
         feed(a, 3, {"A", "a second"});
         feed(a, 4, {"A", "a second, later"});
       },
       {{"A", 12, 2, "a second, later"}, {"B", 2, 1, "b"}}},
      {"equal runs: the earlier keeps its title",
       [](UsageAccumulator& a) {
         feed(a, 3, {"A", "one"});
         feed(a, 1, {"B", {}});
         feed(a, 3, {"A", "two"});
       },
       {{"A", 6, 2, "one"}, {"B", 1, 1, none}}},
      {"nothing in front ends the run and counts nothing",
       [](UsageAccumulator& a) {
         feed(a, 2, {"A", "x"});
         feed(a, 4, {{}, "ignored"});
         feed(a, 1, {"  ", {}});
         feed(a, 3, {"A", "y"});
       },
       {{"A", 5, 2, "y"}}},
      {"a longer run without a title takes the title away",
       [](UsageAccumulator& a) {
         feed(a, 2, {"A", "secret?"});
         feed(a, 1, {"B", {}});
         feed(a, 3, {"A", {}});
       },
       {{"A", 5, 2, none}, {"B", 1, 1, none}}},
      {"blank titles keep the last real one; white space trimmed",
       [](UsageAccumulator& a) {
         feed(a, 1, {" A ", " real "});
         feed(a, 2, {"A", "  "});
       },
       {{"A", 3, 1, "real"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsageAccumulator acc;
    c.samples(acc);
    EXPECT_EQ(rows(apps::build_usage_list(acc, 600, true)), c.list);
  }
}

TEST(UsageAccumulatorTest, BuildingTheListLeavesTheRunGoingAndTitlesOut) {
  UsageAccumulator acc;
  feed(acc, 2, {"A", "t"});
  EXPECT_EQ(rows(apps::build_usage_list(acc, 600, true)), (std::vector<Row>{{"A", 2, 1, "t"}}));
  EXPECT_EQ(rows(apps::build_usage_list(acc, 600, false)), (std::vector<Row>{{"A", 2, 1, std::nullopt}}));
  feed(acc, 3, {"A", {}});
  // Still one run: no second session.
  EXPECT_EQ(rows(apps::build_usage_list(acc, 600, true)), (std::vector<Row>{{"A", 5, 1, "t"}}));
}

TEST(UsageAccumulatorTest, LongNamesAndTitlesAreCutByCharacters) {
  std::string name, title;
  for (int i = 0; i < 300; ++i) name += "é";
  for (int i = 0; i < 1100; ++i) title += "ü";
  UsageAccumulator acc;
  apps::record_sample(acc, name, title);
  const auto list = apps::build_usage_list(acc, 600, true);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].app_name.size(), 256u * 2);
  ASSERT_TRUE(list[0].window_title);
  EXPECT_EQ(list[0].window_title->size(), 1024u * 2);
}

TEST(UsageAccumulatorTest, FortyFiveApplicationsLeaveThirtyNineAndOther) {
  UsageAccumulator acc;
  for (int i = 0; i < 45; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "app%02d", i);
    feed(acc, i < 39 ? 3 : 1, {name, "title"});
  }
  const auto list = apps::build_usage_list(acc, 600, true);
  ASSERT_EQ(list.size(), 40u);
  // The six one-second applications make "Other", which sorts first.
  EXPECT_EQ(rows({list[0]}), (std::vector<Row>{{"Other", 6, 6, std::nullopt}}));
  for (int i = 0; i < 39; ++i) {
    EXPECT_EQ(list[i + 1].app_name, "app" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  }
}

TEST(UsageAccumulatorTest, SamplesBeyondTheIntervalComeOffTheLargest) {
  UsageAccumulator acc;
  feed(acc, 200, {"A", {}});
  feed(acc, 105, {"B", {}});
  EXPECT_EQ(rows(apps::build_usage_list(acc, 300, false)),
            (std::vector<Row>{{"A", 195, 1, std::nullopt}, {"B", 105, 1, std::nullopt}}));
}

}  // namespace
}  // namespace quorvel::test
