// One tick of the engine while the timer runs: the clock check, idle, limits,
// the slot roll-over and save when due, the snapshot and its serialisation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>
#include <filesystem>

#include "engine/policy/cached_policy.hpp"
#include "engine/engine.hpp"
#include "engine/snapshot_text.hpp"
#include "engine/startup.hpp"
#include "engine/tick/tick_loop.hpp"
#include "engine/timer/timer.hpp"
#include "host/simulated_host.hpp"
#include "runtime/virtual_scheduler.hpp"

namespace {

using namespace quorvel;

constexpr std::int64_t kStartMs = 1'800'000'000'000;

struct TrackingAgent {
  std::filesystem::path dir;
  std::shared_ptr<runtime::VirtualClock> clock = std::make_shared<runtime::VirtualClock>(kStartMs);
  std::shared_ptr<host::SimulatedHost> host = std::make_shared<host::SimulatedHost>(clock);
  std::shared_ptr<runtime::VirtualScheduler> scheduler = std::make_shared<runtime::VirtualScheduler>(clock);
  std::shared_ptr<activity::ActivityMonitor> monitor = std::make_shared<activity::ActivityMonitor>(kStartMs / 1000);
  std::shared_ptr<engine::Engine> engine;
  engine::SnapshotText text;

  explicit TrackingAgent(bool with_thumbnail) {
    char tmpl[] = "/tmp/quorvel-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    // Events go nowhere, as they would to a hidden window.
    host->set_event_sink([](const host::EmittedEvent&) {});
    engine = engine::start_engine({.data_dir = dir, .host = host, .monitor = monitor, .scheduler = scheduler}).value();
    {
      auto s = engine->lock();
      // A server that refuses at once: the start goes on with the cached policy.
      s->session = engine::Session{"http://127.0.0.1:9", "token", "2027-01-16T08:00:00Z",
                                   {"user-1", "org-1", "Acme", "Ada Lovelace", "ada@example.com", "EMPLOYEE",
                                    "ACTIVE", "UTC"},
                                   std::nullopt};
      s->policy.source = engine::PolicySource::Cache;
      s->policy.policy_version = "v1";
      s->policy.policy.daily_limit_seconds = 8 * 3600;
      if (with_thumbnail) {
        s->screenshots.last = engine::LastScreenshot{kStartMs, "data:image/webp;base64," + std::string(16'000, 'A'),
                                                    2, std::string("Firefox"), false};
      }
    }
    if (!engine::start_tracking(engine, "proj-1", "task-1")) std::abort();
  }
  ~TrackingAgent() {
    scheduler->stop();
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // A second passes with input in it, then the tick.
  void one_second() {
    clock->set_monotonic(clock->monotonic_ms() + 1000);
    monitor->record_event(activity::InputKind::KeyPress, clock->wall_ms() / 1000);
    engine::run_tick(*engine, text);
  }
};

// An hour of ticks (6 roll-overs, 120 saves, 720 figure refreshes), each
// timed alone: the median is the ordinary tick, the maximum a roll-over.
void BM_TickWhileTracking(benchmark::State& state) {
  TrackingAgent agent(state.range(0) == 1);
  std::vector<double> us;
  us.reserve(3600);
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    agent.one_second();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["max_us"] = us.back();
}
BENCHMARK(BM_TickWhileTracking)->ArgName("thumbnail")->Arg(0)->Arg(1)->Iterations(3600);

}  // namespace
