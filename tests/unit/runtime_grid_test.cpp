#include <gtest/gtest.h>

#include "runtime/scheduler.hpp"

namespace quorvel::runtime {
namespace {

struct GridCase {
  const char* what;
  Millis origin;
  Millis period;
  Millis now;
  Millis expected;
};

TEST(GridTest, DelayReachesTheNextPointStrictlyAfterNow) {
  const GridCase cases[] = {
      {"on a point: the next one", 0, 1000, 0, 1000},
      {"just after a point", 0, 1000, 1, 999},
      {"just before a point", 0, 1000, 999, 1},
      {"missed points are skipped", 0, 1000, 3500, 500},
      {"grid offset from zero", 250, 1000, 3500, 750},
      {"on an offset point", 250, 1000, 3250, 1000},
      {"before the origin", 5000, 1000, 4200, 800},
      {"long period", 0, 30000, 61000, 29000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(delay_to_next_grid_point(c.origin, c.period, c.now), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quorvel::runtime
