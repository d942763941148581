// A tracked hour with the process killed at random moments: after every
// start-up the queue is whole and little tracked time is lost.
#include <random>

#include "db/local_store.hpp"
#include "timer_fixture.hpp"

namespace quorvel::test {
namespace {

class CrashSafetyTest : public TimerTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // As a killed process ends: nothing runs the exit handler.
  void kill_and_restart() {
    scheduler->stop();
    engine.reset();
    start();
  }

  std::int64_t stored_seconds() {
    return count_rows_sum("SELECT COALESCE(SUM(total_seconds), 0) FROM local_intervals");
  }
  std::int64_t count_rows_sum(const std::string& sql) {
    return engine->store().with_lock([&](db::Connection& c) {
      auto row = c.query_row(sql);
      EXPECT_TRUE(row.ok() && row->has_value());
      return row.ok() && row->has_value() ? (*row)->int64_at(0) : -1;
    });
  }

  void expect_whole_queue() {
    const auto rows = intervals();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(rows[i].is_open);
      EXPECT_EQ(rows[i].total_seconds, rows[i].ended_at - rows[i].started_at);
      EXPECT_GE(rows[i].total_seconds, 1);
      if (i + 1 < rows.size()) {
        EXPECT_LE(rows[i].ended_at, rows[i + 1].started_at);
      }
    }
  }
};

TEST_P(CrashSafetyTest, EveryKillLosesAtMostTheTimeSinceTheLastSave) {
  std::mt19937 rng(GetParam());
  std::uniform_int_distribution<std::int64_t> run_ms(20'000, 600'000);
  const std::int64_t hour_end = now_s() + 3600;
  int kills = 0;
  while (now_s() < hour_end) {
    start_ok();
    const std::int64_t started = now_s();
    const std::int64_t before = stored_seconds();
    // Input every second, then a kill somewhere inside a second.
    std::int64_t left = run_ms(rng);
    while (left >= 1000) {
      input();
      advance(1);
      left -= 1000;
    }
    scheduler->advance(left);
    const std::int64_t tracked = now_s() - started;
    kill_and_restart();
    ++kills;
    SCOPED_TRACE("kill " + std::to_string(kills));
    ASSERT_FALSE(tracking());
    expect_whole_queue();
    const std::int64_t kept = stored_seconds() - before;
    EXPECT_LE(kept, tracked);
    EXPECT_GE(kept, tracked - 31) << "tracked " << tracked << " s";
  }
  EXPECT_GE(kills, 6);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CrashSafetyTest, ::testing::Values(7u, 1234u, 99991u));

}  // namespace
}  // namespace quorvel::test
