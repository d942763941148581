// A tracked hour with the process killed at random moments: after every
// start-up the queue is whole and little tracked time is lost.
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "db/local_store.hpp"
#include "timer_fixture.hpp"

namespace quorvel::test {
namespace {

class CrashSafetyTest : public TimerTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // As a killed process ends: nothing runs the exit handler, and a capture
  // may have been cut off while its file was being written.
  void kill_and_restart() {
    scheduler->stop();
    const auto half_written = engine->screenshots_dir() / "interval-x" / "shot.webp.partial";
    engine.reset();
    std::filesystem::create_directories(half_written.parent_path());
    std::ofstream(half_written) << "RIFF";
    start();
  }

  // Every queued screenshot has its file, and every file its row.
  void expect_files_match_rows() {
    std::set<std::string> rows;
    engine->store().with_lock([&](db::Connection& c) {
      auto paths = c.query("SELECT file_path FROM local_screenshots WHERE file_deleted = 0");
      ASSERT_TRUE(paths.ok());
      for (const db::Row& r : *paths) rows.insert(*r.text_at(0));
    });
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(engine->screenshots_dir())) {
      if (e.is_regular_file()) files.insert(e.path().string());
    }
    EXPECT_EQ(files, rows);
  }

  std::int64_t shots_taken() { return count_rows_sum("SELECT count(*) FROM local_screenshots"); }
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
    expect_files_match_rows();
    const std::int64_t kept = stored_seconds() - before;
    EXPECT_LE(kept, tracked);
    EXPECT_GE(kept, tracked - 31) << "tracked " << tracked << " s";
  }
  EXPECT_GE(kills, 6);
  EXPECT_GT(shots_taken(), 0) << "the hour took no screenshots";
}

INSTANTIATE_TEST_SUITE_P(Seeds, CrashSafetyTest, ::testing::Values(7u, 1234u, 99991u));

}  // namespace
}  // namespace quorvel::test
