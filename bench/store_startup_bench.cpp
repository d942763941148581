// Start-up cost of the local queue with a large backlog (a week offline with
// several monitors), and the cost of the queue counts the tick loop reads
// every five seconds at that size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/housekeeping.hpp"
#include "db/local_store.hpp"
#include "db/recovery.hpp"
#include "db/transaction.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel::db::Connection;
using quorvel::db::LocalStore;

constexpr int kIntervals = 10'000;
constexpr int kScreenshotsPerInterval = 3;
constexpr std::int64_t kNow = 1'750'000'000;
constexpr const char* kEmployee = "emp-1";

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// A queue file with kIntervals closed, queued intervals and their screenshot
// rows, built once per process and copied for every start-up measured.
class Fixture {
 public:
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    dir_ = pattern;
    build();
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path source() const { return dir_ / "fixture.sqlite3"; }
  fs::path work() const { return dir_ / "work.sqlite3"; }
  fs::path screenshots() const { return dir_ / "screenshots"; }

  // A fresh copy of the fixture at work(), with no side files from a previous run.
  void reset_work() const {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(work().string() + suffix);
    fs::copy_file(source(), work());
  }

 private:
  void build() {
    auto store = LocalStore::open(source());
    check(store.ok(), "open fixture");
    const std::string apps =
        R"([{"appName":"Code","seconds":420,"sessions":3,"windowTitle":"main.cpp - quorvel"},)"
        R"({"appName":"Firefox","seconds":180,"sessions":2,"windowTitle":"Docs"}])";
    (*store)->with_lock([&](Connection& c) {
      auto tx = quorvel::db::begin_transaction(c);
      check(tx.ok(), "begin");
      for (int i = 0; i < kIntervals; ++i) {
        const std::string id = "interval-" + std::to_string(i);
        const std::int64_t started_ms = (kNow - 7 * 86'400 + i * 60) * 1000;
        check(c.execute(quorvel::db::cached(
                            "INSERT INTO local_intervals (interval_id, employee_id, "
                            "organization_id, project_id, started_at, ended_at, total_seconds, "
                            "active_seconds, idle_seconds, activity_percentage, is_open, "
                            "created_at, apps_json) VALUES (?1, ?2, 'org-1', 'proj-1', ?3, ?4, "
                            "600, 540, 60, 90, 0, ?5, ?6)"),
                        id, kEmployee, started_ms, started_ms + 600'000, started_ms / 1000, apps)
                  .ok(),
              "insert interval");
        for (int s = 0; s < kScreenshotsPerInterval; ++s) {
          const std::string shot = id + "-shot-" + std::to_string(s);
          check(c.execute(quorvel::db::cached(
                              "INSERT INTO local_screenshots (screenshot_id, interval_id, "
                              "captured_at, monitor_index, file_path, width, height, "
                              "file_size_bytes) VALUES (?1, ?2, ?3, ?4, ?5, 1600, 900, 180000)"),
                          shot, id, started_ms + 100'000 * (s + 1), s,
                          "screenshots/" + id + "/" + shot + ".webp")
                    .ok(),
                "insert screenshot");
        }
      }
      check(tx->commit().ok(), "commit");
      // Everything into the main file, so a plain copy carries it all.
      check(c.exec("PRAGMA wal_checkpoint(TRUNCATE)").ok(), "checkpoint");
    });
  }

  fs::path dir_;
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Open (settings and migration check), recovery, housekeeping, first counts.
void BM_StoreStartup(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.reset_work();
    state.ResumeTiming();

    auto store = LocalStore::open(f.work());
    check(store.ok(), "open");
    check(quorvel::db::recover_open_intervals(**store, f.screenshots()).ok(), "recover");
    quorvel::db::housekeeping(**store, f.screenshots(), kNow);
    auto stats = (*store)->queue_stats(kEmployee);
    check(stats.queued_intervals == kIntervals, "queued count");
    benchmark::DoNotOptimize(stats);

    state.PauseTiming();
    store->reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StoreStartup)->Unit(benchmark::kMillisecond);

// The parts of start-up on their own, each on an open copy of the fixture
// (with nothing to repair or prune, they leave it unchanged between runs).
std::shared_ptr<LocalStore> open_work_copy() {
  fixture().reset_work();
  auto store = LocalStore::open(fixture().work());
  check(store.ok(), "open");
  return *store;
}

void BM_OpenOnly(benchmark::State& state) {
  const Fixture& f = fixture();
  f.reset_work();
  for (auto _ : state) {
    auto store = LocalStore::open(f.work());
    check(store.ok(), "open");
    state.PauseTiming();
    store->reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond);

void BM_RecoverOpenIntervals(benchmark::State& state) {
  auto store = open_work_copy();
  for (auto _ : state) check(quorvel::db::recover_open_intervals(*store, fixture().screenshots()).ok(), "recover");
}
BENCHMARK(BM_RecoverOpenIntervals)->Unit(benchmark::kMillisecond);

void BM_Housekeeping(benchmark::State& state) {
  auto store = open_work_copy();
  for (auto _ : state) quorvel::db::housekeeping(*store, fixture().screenshots(), kNow);
}
BENCHMARK(BM_Housekeeping)->Unit(benchmark::kMillisecond);

void BM_QueueStats(benchmark::State& state) {
  auto store = open_work_copy();
  for (auto _ : state) {
    auto stats = store->queue_stats(kEmployee);
    benchmark::DoNotOptimize(stats);
  }
  auto stats = store->queue_stats(kEmployee);
  check(stats.queued_intervals == kIntervals &&
            stats.queued_screenshots == kIntervals * kScreenshotsPerInterval,
        "queue counts");
}
BENCHMARK(BM_QueueStats)->Unit(benchmark::kMillisecond);

}  // namespace
