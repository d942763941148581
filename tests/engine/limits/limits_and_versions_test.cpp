#include <gtest/gtest.h>

#include "engine/policy/agent_version.hpp"
#include "engine/limits/limit_status.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::test {
namespace {

using engine::LimitAccounting;
using engine::LimitKind;

TEST(LimitAsHoursTest, WholeHoursOrShortestHundredths) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {28'800, "8 h"}, {27'000, "7.5 h"}, {4'500, "1.25 h"}, {1'200, "0.33 h"},
      {3'600, "1 h"},  {90, "0.03 h"},    {18, "0.01 h"},    {5'400, "1.5 h"}, {36'018, "10.01 h"},
  };
  for (auto [seconds, text] : cases) EXPECT_EQ(engine::limit_as_hours(seconds), text) << seconds;
}

const util::TimeWindow kDay{1'000'000, 1'086'400};
const util::TimeWindow kWeek{900'000, 1'504'800};

TEST(LimitStatusTest, LeastRemainingWinsAndTiesKeepTheOrder) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> daily, weekly;  // limits
    std::int64_t daily_used, weekly_used, live;
    std::optional<LimitKind> kind;
    std::int64_t used;
  };
  const Case cases[] = {
      {"no limits", {}, {}, 0, 0, 0, {}, 0},
      {"daily only, live time counts", 28'800, {}, 1'000, 0, 50, LimitKind::Daily, 1'050},
      {"weekly closer to its end", 28'800, 36'000, 1'000, 35'000, 0, LimitKind::Weekly, 35'000},
      {"both used up: the larger overshoot wins", 100, 100, 150, 120, 0, LimitKind::Daily, 150},
      {"full tie keeps daily", 100, 100, 40, 40, 0, LimitKind::Daily, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitAccounting acc;
    if (c.daily) acc.daily = {true, *c.daily};
    if (c.weekly) acc.weekly = {true, *c.weekly};
    acc.daily_window = {kDay.start_s, kDay.end_s, c.daily_used, 0};
    acc.weekly_window = {kWeek.start_s, kWeek.end_s, c.weekly_used, 0};
    acc.live_seconds = c.live;
    const auto status = engine::compute_limit_status(acc, 1'050'000, kDay, kWeek);
    ASSERT_EQ(status.has_value(), c.kind.has_value());
    if (!status) continue;
    EXPECT_EQ(status->kind, *c.kind);
    EXPECT_EQ(status->used_seconds, c.used);
  }
}

TEST(LimitStatusTest, UsedNeverGoesBackwardsAndResetsWithTheWindow) {
  LimitAccounting acc;
  acc.daily = {true, 28'800};
  acc.daily_window = {kDay.start_s, kDay.end_s, 5'000, 0};
  acc.live_seconds = 100;
  EXPECT_EQ(engine::compute_limit_status(acc, 1'050'000, kDay, kWeek)->used_seconds, 5'100);
  // The live segment was closed but the store has not caught up yet.
  acc.live_seconds = 0;
  EXPECT_EQ(engine::compute_limit_status(acc, 1'050'000, kDay, kWeek)->used_seconds, 5'100);
  // Next day: a new window starts from what the store says about it.
  const util::TimeWindow next_day{kDay.end_s, kDay.end_s + 86'400};
  EXPECT_EQ(engine::compute_limit_status(acc, kDay.end_s + 10, next_day, kWeek)->used_seconds, 0);
}

TEST(LimitStatusTest, ServerStatusReplacesItsKindAndExpiresWithItsWindow) {
  LimitAccounting acc;
  acc.daily = {true, 28'800};
  acc.daily_window = {kDay.start_s, kDay.end_s, 100, 0};
  acc.server_status = engine::ServerLimitStatus{LimitKind::Daily, 7'200, 7'000, 1'000'000, 1'060'000};
  acc.tracked_since_status = 150;
  auto status = engine::compute_limit_status(acc, 1'050'000, kDay, kWeek);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->limit_seconds, 7'200);
  EXPECT_EQ(status->used_seconds, 7'150);

  const Json j = engine::limit_to_json(status, acc);
  EXPECT_EQ(j["remainingSeconds"], 50);
  EXPECT_EQ(j["warning"], true);
  EXPECT_EQ(j["reached"], false);

  // Past the server's window its status is dropped and the local limit is back.
  status = engine::compute_limit_status(acc, 1'070'000, kDay, kWeek);
  EXPECT_FALSE(acc.server_status);
  EXPECT_EQ(status->limit_seconds, 28'800);
}

TEST(LimitStatusTest, BudgetStopAloneShowsWithoutLimit) {
  LimitAccounting acc;
  EXPECT_TRUE(engine::limit_to_json(std::nullopt, acc).is_null());
  acc.budget_stop = engine::BudgetStop{"project-9"};
  const Json j = engine::limit_to_json(std::nullopt, acc);
  EXPECT_TRUE(j["kind"].is_null());
  EXPECT_TRUE(j["remainingSeconds"].is_null());
  EXPECT_EQ(j["reached"], false);
  EXPECT_EQ(j["budgetStopProjectId"], "project-9");
}

TEST(AgentVersionTest, LenientParsingAndComparison) {
  using V = std::array<std::uint64_t, 3>;
  const std::pair<const char*, V> parsed[] = {
      {"1.3.0", {1, 3, 0}},     {"v1.4", {1, 4, 0}},        {"  vv2.0.0-beta ", {2, 0, 0}},
      {"1.3.0.9", {1, 3, 0}},   {"1.3.+7", {1, 3, 7}},      {"x.2.3", {0, 2, 3}},
      {"", {0, 0, 0}},          {"1-2+3", {1, 2, 3}},       {"99999999999999999999.1", {0, 1, 0}},
  };
  for (auto [text, v] : parsed) EXPECT_EQ(engine::parse_agent_version(text), v) << text;

  const std::pair<std::optional<std::string>, bool> required[] = {
      {std::nullopt, false}, {"1.3.0", false}, {"1.3", false}, {"1.2.9", false},
      {"1.3.1", true},       {"v1.4", true},   {"2", true},
  };
  for (const auto& [min, expected] : required) {
    engine::PolicyState p;
    p.min_agent_version = min;
    EXPECT_EQ(engine::update_required(p), expected) << min.value_or("(none)");
  }
}

TEST(Rfc3339Test, FormatsUtcWithMillisecondsAndReplacesOutOfRange) {
  EXPECT_EQ(util::format_rfc3339_s(1'800'000'000, 0), "2027-01-15T08:00:00.000Z");
  EXPECT_EQ(util::format_rfc3339_ms(1'800'000'000'123, 0), "2027-01-15T08:00:00.123Z");
  EXPECT_EQ(util::format_rfc3339_ms(-1, 0), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(util::format_rfc3339_s(INT64_MAX, 1'800'000'000'000), "2027-01-15T08:00:00.000Z");
  EXPECT_EQ(util::format_rfc3339_ms(300'000'000'000'000, 1'800'000'000'000), "2027-01-15T08:00:00.000Z");
  EXPECT_EQ(util::parse_rfc3339_ms("2027-01-15T08:00:00Z"), 1'800'000'000'000);
  EXPECT_EQ(util::parse_rfc3339_ms("2027-01-15T09:00:00.5+01:00"), 1'800'000'000'500);
  EXPECT_FALSE(util::parse_rfc3339_ms("2027-01-15 08:00"));
}

}  // namespace
}  // namespace quorvel::test
