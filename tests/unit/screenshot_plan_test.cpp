// The moments of a slot's screenshots: how many, where, and when a schedule
// is kept rather than drawn again.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/tracking/screenshot_plan.hpp"
#include "util/random.hpp"

namespace quorvel {
namespace {

using engine::plan_screenshots;
using engine::ScreenshotSchedule;

constexpr std::int64_t kSlot = 3'000'000;            // any slot
constexpr std::int64_t kSlotStart = kSlot * 600;     // unix seconds
constexpr std::int64_t kSlotEnd = kSlotStart + 600;

std::optional<ScreenshotSchedule> plan_at(std::int64_t now, std::uint8_t max, std::uint8_t min,
                                          std::uint64_t seed) {
  util::SeededRandom random(seed);
  std::optional<ScreenshotSchedule> schedule;
  plan_screenshots(schedule, now, max, min, random);
  return schedule;
}

TEST(ScreenshotPlan, CountsAndWindowFollowTheTimeLeftInTheSlot) {
  struct Case {
    const char* what;
    std::int64_t start_offset;  // seconds into the slot
    std::uint8_t max, min;
    std::set<std::size_t> counts;  // every count a draw may give
  };
  const Case cases[] = {
      // n in 1..3 over half a slot: ceil(n * 300 / 600) is 1, 1 or 2.
      {"started at 12:05 with max 3, min 1", 300, 3, 1, {1, 2}},
      {"40 s before the end", 560, 3, 3, {0}},
      {"45 s before the end, one shot a slot", 555, 1, 1, {1}},
      {"45 s before the end, fourteen a slot", 555, 14, 14, {2}},
      {"no screenshots", 0, 0, 0, {0}},
      {"a minimum above the maximum", 0, 2, 5, {2}},
      {"a full slot", 0, 3, 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t now = kSlotStart + c.start_offset;
    std::set<std::size_t> seen;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
      const auto s = plan_at(now, c.max, c.min, seed);
      ASSERT_TRUE(s.has_value());
      EXPECT_EQ(s->slot, kSlot);
      EXPECT_EQ(s->per_slot, c.max);
      EXPECT_EQ(s->per_slot_min, c.min);
      seen.insert(s->times.size());
      EXPECT_TRUE(std::is_sorted(s->times.begin(), s->times.end()));
      for (std::int64_t t : s->times) {
        EXPECT_GE(t, now * 1000 + 15'000);
        EXPECT_LT(t, kSlotEnd * 1000 - 15'000);
      }
    }
    EXPECT_EQ(seen, c.counts);
  }
}

TEST(ScreenshotPlan, MomentsKeepTheirDistance) {
  // The gap is the window shared out, at most 5 s: three moments in a full
  // slot, and two squeezed into the 15 s left 45 s before the slot ends.
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const auto full = plan_at(kSlotStart, 3, 3, seed);
    ASSERT_EQ(full->times.size(), 3u);
    for (std::size_t i = 1; i < full->times.size(); ++i) EXPECT_GE(full->times[i] - full->times[i - 1], 5000);
    const auto tight = plan_at(kSlotEnd - 45, 14, 14, seed);
    ASSERT_EQ(tight->times.size(), 2u);
    const std::int64_t start = (kSlotEnd - 30) * 1000;
    EXPECT_GE(tight->times[0], start);
    EXPECT_LT(tight->times[1], start + 15'000);
    EXPECT_GE(tight->times[1] - tight->times[0], 5000);
  }
}

TEST(ScreenshotPlan, ASlotKeepsItsMomentsUntilTheCountsChange) {
  util::SeededRandom random(7);
  std::optional<ScreenshotSchedule> schedule;
  plan_screenshots(schedule, kSlotStart, 3, 3, random);  // 12:00, three moments
  const std::vector<std::int64_t> drawn = schedule->times;
  ASSERT_EQ(drawn.size(), 3u);

  // Stopped and started again later in the slot: only the past moments go.
  const std::int64_t restart = drawn[1] / 1000;  // the second moment's second
  plan_screenshots(schedule, restart, 3, 3, random);
  std::vector<std::int64_t> left;
  std::copy_if(drawn.begin(), drawn.end(), std::back_inserter(left),
               [&](std::int64_t t) { return t >= restart * 1000; });
  EXPECT_EQ(schedule->times, left);

  // The policy's count changed: the rest of the slot is drawn again.
  plan_screenshots(schedule, restart, 2, 2, random);
  EXPECT_EQ(schedule->per_slot, 2);
  EXPECT_EQ(schedule->times.size(), static_cast<std::size_t>((2 * (kSlotEnd - restart) + 599) / 600));
  for (std::int64_t t : schedule->times) EXPECT_GE(t, restart * 1000 + 15'000);

  // The next slot always gets a draw of its own.
  plan_screenshots(schedule, kSlotEnd, 2, 2, random);
  EXPECT_EQ(schedule->slot, kSlot + 1);
  EXPECT_EQ(schedule->times.size(), 2u);
}

TEST(RandomSource, DrawsStayInRangeAndCoverIt) {
  util::SeededRandom seeded(42);
  for (util::RandomSource* r : {static_cast<util::RandomSource*>(&seeded), util::system_random().get()}) {
    EXPECT_EQ(r->below(0), 0u);
    EXPECT_EQ(r->below(1), 0u);
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 2000; ++i) {
      const std::uint64_t v = r->below(7);
      ASSERT_LT(v, 7u);
      seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_LT(r->below(~0ull), ~0ull);
  }
}

}  // namespace
}  // namespace quorvel
