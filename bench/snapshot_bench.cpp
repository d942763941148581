// Building and serialising the full snapshot while tracking: done every second
// by the tick, and by most commands.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "engine/engine.hpp"
#include "engine/startup.hpp"
#include "host/simulated_host.hpp"
#include "runtime/virtual_scheduler.hpp"
#include "util/uuid.hpp"

namespace {

using namespace quorvel;

struct TrackingEngine {
  std::filesystem::path dir;
  std::shared_ptr<runtime::VirtualClock> clock = std::make_shared<runtime::VirtualClock>(1'800'000'125'000);
  std::shared_ptr<host::SimulatedHost> host = std::make_shared<host::SimulatedHost>(clock);
  std::shared_ptr<runtime::VirtualScheduler> scheduler = std::make_shared<runtime::VirtualScheduler>(clock);
  std::shared_ptr<activity::ActivityMonitor> monitor = std::make_shared<activity::ActivityMonitor>(1'800'000'125);
  std::shared_ptr<engine::Engine> engine;

  TrackingEngine() {
    char tmpl[] = "/tmp/quorvel-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    engine = engine::start_engine({.data_dir = dir, .host = host, .monitor = monitor, .scheduler = scheduler}).value();
    auto s = engine->lock();
    s->session = engine::Session{"https://quorvel.example", "token", "2027-01-16T08:00:00Z",
                                 {"user-1", "org-1", "Acme", "Ada Lovelace", "ada@example.com", "EMPLOYEE",
                                  "ACTIVE", "Europe/Berlin"},
                                 std::string("device-row-1")};
    engine::TrackingSession t;
    t.interval_id = util::new_uuid_v4();
    t.project_id = "project-1";
    t.task_id = "task-1";
    t.started_at = 1'800'000'000;
    t.slot_index = 3'000'000;
    t.segment_start = 1'800'000'000;
    t.note = engine::SessionNote{util::new_uuid_v4(), "Reviewing the quarterly report"};
    s->tracking = t;
    s->policy.policy.daily_limit_seconds = 28'800;
    s->limits.daily = {true, 28'800};
    s->screenshots.last = engine::LastScreenshot{1'800'000'060'000, "data:image/webp;base64," + std::string(16'000, 'A'),
                                                2, std::string("Firefox"), false};
    monitor->set_counting(true);
    for (std::int64_t sec = 1'800'000'000; sec < 1'800'000'125; sec += 2) {
      monitor->record_event(activity::InputKind::KeyPress, sec);
    }
  }
  ~TrackingEngine() {
    scheduler->stop();
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_SnapshotBuild(benchmark::State& state) {
  TrackingEngine t;
  for (auto _ : state) {
    auto s = t.engine->lock();
    benchmark::DoNotOptimize(t.engine->snapshot(*s));
  }
}
BENCHMARK(BM_SnapshotBuild);

void BM_SnapshotBuildAndSerialise(benchmark::State& state) {
  TrackingEngine t;
  std::size_t bytes = 0;
  for (auto _ : state) {
    Json snapshot;
    {
      auto s = t.engine->lock();
      snapshot = t.engine->snapshot(*s);
    }
    const std::string text = snapshot.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotBuildAndSerialise);

}  // namespace
