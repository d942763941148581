// A close whose write fails takes nothing from the input monitor: the retry
// that commits carries every key press and click of the segment.
#include <functional>

#include "db/local_store.hpp"
#include "engine/timer_fixture.hpp"

namespace quorvel::test {
namespace {

struct ActivityCounts {
  std::int64_t keystrokes = -1, clicks = -1, active = -1;
  bool is_open = true;
};

class FailedCloseAt0959 : public TimerTest {
 protected:
  FailedCloseAt0959() : TimerTest(at_utc(9, 59, 30) * 1000) {}

  // The store refuses every change of an interval row while this is set.
  void refuse_writes(bool refuse) {
    engine->store().with_lock([&](db::Connection& c) {
      ASSERT_TRUE(c.exec(refuse ? "CREATE TRIGGER refuse BEFORE UPDATE ON local_intervals BEGIN "
                                  "SELECT RAISE(ABORT, 'database is locked'); END"
                                : "DROP TRIGGER refuse")
                      .ok());
    });
  }

  ActivityCounts counts_of_first_row() {
    return engine->store().with_lock([](db::Connection& c) {
      ActivityCounts out;
      auto row = c.query_row(
          "SELECT keystrokes_count, mouse_clicks_count, active_seconds, is_open FROM local_intervals "
          "ORDER BY started_at LIMIT 1");
      EXPECT_TRUE(row.ok() && *row);
      if (!row.ok() || !*row) return out;
      out = {(*row)->int64_at(0), (*row)->int64_at(1), (*row)->int64_at(2), (*row)->int64_at(3) == 1};
      return out;
    });
  }

  // 19 key presses and 4 clicks over the segment's last 19 seconds, a close
  // tried while the store refuses it, and the close again once it accepts.
  void track_then_close(const std::function<void()>& refused_close, const std::function<void()>& close) {
    start_ok();
    advance(10);
    for (int i = 0; i < 19; ++i) {
      input();
      if (i % 5 == 0) input(activity::InputKind::ButtonPress);
      advance(1);
    }
    ASSERT_EQ(now_s(), at_utc(9, 59, 59));
    refuse_writes(true);
    refused_close();
    refuse_writes(false);
    close();
  }
};

void expect_all_activity(const ActivityCounts& row) {
  EXPECT_FALSE(row.is_open);
  EXPECT_EQ(row.keystrokes, 19);
  EXPECT_EQ(row.clicks, 4);
  EXPECT_EQ(row.active, 19);
}

TEST_F(FailedCloseAt0959, LosesNoActivityAtTheSlotBoundary) {
  track_then_close([&] { advance(1); }, [&] { advance(1); });
  expect_all_activity(counts_of_first_row());
}

TEST_F(FailedCloseAt0959, LosesNoActivityAtATaskSwitch) {
  track_then_close(
      [&] { EXPECT_FALSE(engine::switch_task(*engine, "proj-2", std::nullopt).ok()); },
      [&] { EXPECT_TRUE(engine::switch_task(*engine, "proj-2", std::nullopt).ok()); });
  expect_all_activity(counts_of_first_row());
}

}  // namespace
}  // namespace quorvel::test
