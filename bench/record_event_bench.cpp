// The input hook's per-event work: one record_event for every key, button and
// pointer motion of the desktop. Goal: 50 million events a second on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "activity/activity_monitor.hpp"

namespace {

using quorvel::activity::ActivityMonitor;
using quorvel::activity::InputKind;

constexpr std::int64_t kStart = 1'800'000'000;
constexpr InputKind kKinds[4] = {InputKind::Motion, InputKind::KeyPress, InputKind::Motion,
                                 InputKind::ButtonPress};

// The second advances every 4096 events, so runs cross seconds and slots.
void run(benchmark::State& state, bool counting) {
  ActivityMonitor monitor(kStart);
  monitor.set_counting(counting);
  std::uint64_t i = 0;
  for (auto _ : state) {
    monitor.record_event(kKinds[i & 3], kStart + static_cast<std::int64_t>(i >> 12));
    ++i;
  }
  benchmark::DoNotOptimize(monitor.last_input_at());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_RecordEventCounting(benchmark::State& state) { run(state, true); }
void BM_RecordEventNotCounting(benchmark::State& state) { run(state, false); }

// The hook's whole per-event work: the wall-clock second, then the record.
void BM_RecordEventWithClock(benchmark::State& state) {
  ActivityMonitor monitor(kStart);
  monitor.set_counting(true);
  std::uint64_t i = 0;
  for (auto _ : state) {
    monitor.record_event(kKinds[i++ & 3], static_cast<std::int64_t>(time(nullptr)));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_RecordEventCounting);
BENCHMARK(BM_RecordEventNotCounting);
BENCHMARK(BM_RecordEventWithClock);
