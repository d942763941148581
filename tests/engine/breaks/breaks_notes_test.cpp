// Breaks pause the timer and resume on the same selection; a note follows
// the run it belongs to.
#include <algorithm>

#include "db/local_store.hpp"
#include "engine/breaks/breaks.hpp"
#include "engine/tracking/session_note.hpp"
#include "engine/timer_fixture.hpp"

namespace quorvel::test {
namespace {

class BreaksAndNotesTest : public TimerTest {
 protected:
  BreaksAndNotesTest() : TimerTest(at_utc(10, 0, 0) * 1000) {}

  struct StoredNote {
    std::string id;
    std::string body;
    std::int64_t started_at;  // unix seconds
    std::int64_t ended_at;
    std::int64_t revision;
  };
  std::vector<StoredNote> notes() {
    return engine->store().with_lock([](db::Connection& c) {
      std::vector<StoredNote> out;
      auto rows = c.query("SELECT note_id, body, started_at, ended_at, revision FROM local_notes");
      EXPECT_TRUE(rows.ok());
      if (rows) {
        for (const db::Row& r : *rows) {
          out.push_back({*r.text_at(0), *r.text_at(1), r.int64_at(2) / 1000, r.int64_at(3) / 1000, r.int64_at(4)});
        }
      }
      return out;
    });
  }
};

TEST_F(BreaksAndNotesTest, ALongPaddedNoteIsCutToItsFirstThousandCharacters) {
  start_ok();
  // Multi-byte characters, so the cut counts characters, not bytes.
  std::string text;
  for (int i = 0; i < 1500; ++i) text += (i % 2 == 0) ? "\xC3\xA9" : "x";
  auto saved = engine::set_note(*engine, "  \n " + text + "   ");
  ASSERT_TRUE(saved.ok());
  const auto stored = notes();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].body, text.substr(0, 1500));  // 500 two-byte plus 500 one-byte characters
  EXPECT_EQ((*saved)["note"], stored[0].body);
}

TEST_F(BreaksAndNotesTest, OneRowPerRunWhoseEndFollowsTheRun) {
  set_policy([](engine::PolicyState& p) { p.policy.idle_timeout_seconds.reset(); });
  start_ok();
  advance(300);  // 10:05
  ASSERT_TRUE(engine::set_note(*engine, "first").ok());
  advance(60);
  ASSERT_TRUE(engine::set_note(*engine, "second").ok());
  ASSERT_TRUE(engine::set_note(*engine, "third").ok());
  auto stored = notes();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].body, "third");
  EXPECT_EQ(stored[0].revision, 3);
  EXPECT_EQ(stored[0].started_at, at_utc(10, 0, 0));
  EXPECT_EQ(stored[0].ended_at, at_utc(10, 6, 0));
  advance(840);  // 10:20, across the roll-over at 10:10
  EXPECT_EQ(snapshot()["note"], "third");
  ASSERT_TRUE(engine::stop_tracking(*engine).ok());
  stored = notes();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].ended_at, at_utc(10, 20, 0));
  EXPECT_EQ(stored[0].revision, 4);
  EXPECT_EQ(intervals().size(), 2u);
  // The next run starts without a note.
  start_ok();
  EXPECT_TRUE(snapshot()["note"].is_null());
}

TEST_F(BreaksAndNotesTest, AfterASwitchTheNewNoteCoversOnlyTheNewTask) {
  set_policy([](engine::PolicyState& p) { p.policy.idle_timeout_seconds.reset(); });
  start_ok("proj-1");
  ASSERT_TRUE(engine::set_note(*engine, "on one").ok());
  advance(300);  // 10:05
  ASSERT_TRUE(engine::switch_task(*engine, "proj-2", std::nullopt).ok());
  advance(60);
  ASSERT_TRUE(engine::set_note(*engine, "on two").ok());
  advance(60);  // across a slot roll-over and a stop, the run keeps its start
  advance(540);
  ASSERT_TRUE(engine::stop_tracking(*engine).ok());
  auto stored = notes();
  std::sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) { return a.started_at < b.started_at; });
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].body, "on one");
  EXPECT_EQ(stored[0].started_at, at_utc(10, 0, 0));
  EXPECT_EQ(stored[0].ended_at, at_utc(10, 5, 0));
  EXPECT_EQ(stored[1].body, "on two");
  EXPECT_EQ(stored[1].started_at, at_utc(10, 5, 0));
  EXPECT_EQ(stored[1].ended_at, at_utc(10, 16, 0));
}

TEST_F(BreaksAndNotesTest, AnIdleStopEndsTheNoteWhereTheIdleTimeBegan) {
  start_ok();
  input();
  ASSERT_TRUE(engine::set_note(*engine, "then away").ok());
  advance(900);  // asked at 10:05, stopped at 10:15
  ASSERT_FALSE(tracking());
  ASSERT_EQ(snapshot()["notice"]["code"], "IDLE_AUTO_STOP");
  const auto stored = notes();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].ended_at, at_utc(10, 0, 1));
}

TEST_F(BreaksAndNotesTest, ABlankNoteForgetsTheNoteButKeepsTheRow) {
  start_ok();
  ASSERT_TRUE(engine::set_note(*engine, "draft").ok());
  auto blank = engine::set_note(*engine, " \t ");
  ASSERT_TRUE(blank.ok());
  EXPECT_TRUE((*blank)["note"].is_null());
  ASSERT_EQ(notes().size(), 1u);
  ASSERT_TRUE(engine::set_note(*engine, "fresh").ok());
  EXPECT_EQ(notes().size(), 2u);
}

TEST_F(BreaksAndNotesTest, NotesNeedASignedInRunningTimer) {
  auto stopped = engine::set_note(*engine, "hello");
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().code, "NOT_TRACKING");
  EXPECT_EQ(stopped.error().message, "Start the timer to add a note to this session.");
  engine->lock()->session.reset();
  auto signed_out = engine::set_note(*engine, "hello");
  ASSERT_FALSE(signed_out.ok());
  EXPECT_EQ(signed_out.error().code, "UNAUTHORIZED");
}

TEST_F(BreaksAndNotesTest, ABreakClosesTheRowAndResumingStartsTheSameSelection) {
  start_ok("proj-1", "task-1");
  advance(90);
  ASSERT_TRUE(engine::set_note(*engine, "before the break").ok());
  auto on_break = engine::take_break(*engine);
  ASSERT_TRUE(on_break.ok());
  EXPECT_EQ((*on_break)["tracking"], false);
  EXPECT_EQ((*on_break)["onBreak"],
            (Json{{"since", rfc(at_utc(10, 1, 30))}, {"projectId", "proj-1"}, {"taskId", "task-1"}}));
  EXPECT_FALSE(monitor->counting());
  ASSERT_EQ(intervals().size(), 1u);
  EXPECT_FALSE(intervals()[0].is_open);
  EXPECT_EQ(notes()[0].ended_at, at_utc(10, 1, 30));

  advance(300);
  auto resumed = engine::resume_break(engine);
  ASSERT_TRUE(resumed.ok());
  EXPECT_TRUE((*resumed)["onBreak"].is_null());
  EXPECT_EQ((*resumed)["projectId"], "proj-1");
  EXPECT_EQ((*resumed)["taskId"], "task-1");
  EXPECT_EQ(intervals().back().started_at, at_utc(10, 6, 30));

  auto again = engine::resume_break(engine);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, "NOT_ON_BREAK");
  EXPECT_EQ(again.error().message, "You are not on a break.");
}

TEST_F(BreaksAndNotesTest, ARefusedResumeKeepsTheBreak) {
  start_ok();
  ASSERT_TRUE(engine::take_break(*engine).ok());
  set_policy([](engine::PolicyState& p) { p.policy.tracking_enabled = false; });
  auto refused = engine::resume_break(engine);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "TRACKING_DISABLED");
  EXPECT_FALSE(snapshot()["onBreak"].is_null());
  // A stop ends the break too.
  ASSERT_TRUE(engine::stop_tracking(*engine).ok());
  EXPECT_TRUE(snapshot()["onBreak"].is_null());
}

TEST_F(BreaksAndNotesTest, NoBreakWhileTheIdleQuestionIsOpenOrTheTimerStopped) {
  auto stopped = engine::take_break(*engine);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().code, "NOT_TRACKING");
  start_ok();
  advance(400);  // the idle question comes at 10:05
  ASSERT_FALSE(snapshot()["idle"].is_null());
  const auto rows = intervals();
  auto pending = engine::take_break(*engine);
  ASSERT_FALSE(pending.ok());
  EXPECT_EQ(pending.error().code, "IDLE_PENDING");
  EXPECT_EQ(pending.error().message, "Answer the idle question first: keep or discard the idle time.");
  EXPECT_TRUE(tracking());
  EXPECT_TRUE(snapshot()["onBreak"].is_null());
  EXPECT_EQ(intervals().size(), rows.size());
}

}  // namespace
}  // namespace quorvel::test
