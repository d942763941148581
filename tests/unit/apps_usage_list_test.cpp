// Fitting an interval's usage list to its length, and its stored form.
#include <gtest/gtest.h>

#include "apps/usage_list.hpp"

namespace quorvel::test {
namespace {

using apps::IntervalAppUsage;

std::vector<std::pair<std::string, std::int64_t>> seconds_of(const std::vector<IntervalAppUsage>& list) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& e : list) out.emplace_back(e.app_name, e.seconds);
  return out;
}

TEST(UsageListTest, FitsTheIntervalLengthLargestFirst) {
  struct Case {
    const char* name;
    std::vector<IntervalAppUsage> list;
    std::int64_t seconds;
    std::vector<std::pair<std::string, std::int64_t>> fitted;
  };
  const Case cases[] = {
      {"fits already: sorted by seconds then name", {{"b", 10, 1, {}}, {"a", 10, 1, {}}, {"c", 30, 2, {}}}, 60,
       {{"c", 30}, {"a", 10}, {"b", 10}}},
      {"equal names merge", {{"a", 10, 1, {}}, {"a", 5, 1, {}}}, 60, {{"a", 15}}},
      {"the largest pays the excess", {{"a", 50, 1, {}}, {"b", 20, 1, {}}}, 60, {{"a", 40}, {"b", 20}}},
      {"cut to a second: the largest gives all but one at a time", {{"a", 3, 1, {}}, {"b", 3, 1, {}}}, 1, {{"a", 1}}},
      {"an empty interval keeps nothing", {{"a", 3, 1, {}}}, 0, {}},
      {"never more than a slot", {{"a", 700, 1, {}}}, 900, {{"a", 600}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seconds_of(apps::fit_usage_list(c.list, c.seconds)), c.fitted);
  }
}

TEST(UsageListTest, MoreThanFortyFoldIntoOther) {
  std::vector<IntervalAppUsage> list;
  for (int i = 0; i < 45; ++i) list.push_back({"app" + std::to_string(100 + i), 45 - i, 1, {}});
  list.push_back({"Other", 1, 2, {}});
  const auto fitted = apps::fit_usage_list(list, 600);
  ASSERT_EQ(fitted.size(), 40u);
  const auto other = std::find_if(fitted.begin(), fitted.end(), [](const auto& e) { return e.app_name == "Other"; });
  ASSERT_NE(other, fitted.end());
  // app139..app144 (6, 5, 4, 3, 2, 1 s) and the old Other (1 s).
  EXPECT_EQ(other->seconds, 22);
  EXPECT_EQ(other->sessions, 8);
  EXPECT_FALSE(other->window_title);
}

TEST(UsageListTest, StoredFormReadsBackAndAnEmptyListIsNull) {
  const std::vector<IntervalAppUsage> list = {{"Firefox", 20, 2, std::string("Docs")}, {"Terminal", 5, 1, {}}};
  const auto json = apps::usage_json(list);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json,
            R"([{"appName":"Firefox","seconds":20,"sessions":2,"windowTitle":"Docs"},)"
            R"({"appName":"Terminal","seconds":5,"sessions":1}])");
  const auto back = apps::parse_usage_json(*json);
  ASSERT_TRUE(back);
  EXPECT_EQ(seconds_of(*back), seconds_of(list));
  EXPECT_FALSE(apps::usage_json({}));
  EXPECT_FALSE(apps::parse_usage_json("{not json"));
  EXPECT_FALSE(apps::parse_usage_json(R"([{"seconds":3}])"));
}

// A damaged row's numbers are bounded as they are read, so that merging and
// fitting the list cannot overflow.
TEST(UsageListTest, StoredNumbersPastAnyIntervalAreBoundedWhenRead) {
  struct Case {
    const char* name;
    const char* stored;
    std::vector<std::pair<std::string, std::int64_t>> fitted;  // to 600 s
    std::int64_t first_sessions;
  };
  const Case cases[] = {
      {"past the largest and the smallest 64-bit number",
       R"([{"appName":"a","seconds":9225372036854775807,"sessions":1},)"
       R"({"appName":"b","seconds":-9223372036854775808}])",
       {{"a", 0}, {"b", 0}}, 1},
      {"two of the largest under one name",
       R"([{"appName":"a","seconds":9223372036854775807},{"appName":"a","seconds":9223372036854775807}])",
       {{"a", 600}}, 2},
      {"sessions past any count under one name",
       R"([{"appName":"a","seconds":5,"sessions":9223372036854775807},)"
       R"({"appName":"a","seconds":5,"sessions":9223372036854775807}])",
       {{"a", 10}}, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = apps::parse_usage_json(c.stored);
    ASSERT_TRUE(list);
    const auto fitted = apps::fit_usage_list(*list, 600);
    EXPECT_EQ(seconds_of(fitted), c.fitted);
    ASSERT_FALSE(fitted.empty());
    EXPECT_EQ(fitted.front().sessions, c.first_sessions);
  }
}

}  // namespace
}  // namespace quorvel::test
