#include "activity/activity_monitor.hpp"

#include <algorithm>

#include "util/slot_math.hpp"

namespace quorvel::activity {
namespace {

struct Range {
  std::int64_t lo, hi;
};

Range seconds_in_slot(std::int64_t start, std::int64_t end) {
  const std::int64_t slot_start = util::slot_start(util::slot_index(start));
  const std::int64_t lo = std::clamp<std::int64_t>(start - slot_start, 0, ActivityMonitor::kSlotSeconds);
  const std::int64_t hi =
      std::max(lo, std::clamp<std::int64_t>(end - slot_start, 0, ActivityMonitor::kSlotSeconds));
  return {lo, hi};
}

}  // namespace

ActivityMonitor::ActivityMonitor(std::int64_t now_s) : last_input_at_(now_s) {}

std::int64_t ActivityMonitor::slot_of(std::int64_t t) { return util::slot_index(t); }

void ActivityMonitor::record_event(InputKind kind, std::int64_t t) noexcept {
  last_input_at_.store(t, std::memory_order_relaxed);
  if (!counting_.load(std::memory_order_relaxed)) return;
  SlotBucket& b = bucket_for(t);
  const std::int64_t index = t - util::slot_start(slot_of(t));
  b.second_flags[static_cast<std::size_t>(index)].store(1, std::memory_order_relaxed);
  if (kind == InputKind::KeyPress) {
    b.keystrokes.fetch_add(1, std::memory_order_relaxed);
  } else if (kind == InputKind::ButtonPress) {
    b.mouse_clicks.fetch_add(1, std::memory_order_relaxed);
  }
}

ActivitySummary ActivityMonitor::peek_segment(std::int64_t start, std::int64_t end) const {
  const SlotBucket& b = bucket_for(start);
  const Range r = seconds_in_slot(start, end);
  ActivitySummary s;
  for (std::int64_t i = r.lo; i < r.hi; ++i) {
    if (b.second_flags[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) == 1) ++s.active_seconds;
  }
  s.keystrokes = b.keystrokes.load();
  s.mouse_clicks = b.mouse_clicks.load();
  return s;
}

ActivitySummary ActivityMonitor::take_segment(std::int64_t start, std::int64_t end) {
  SlotBucket& b = bucket_for(start);
  const Range r = seconds_in_slot(start, end);
  ActivitySummary s;
  // Exchange flag by flag: an event landing during the walk is either counted
  // here or left for the next reader, never both.
  for (std::int64_t i = 0; i < kSlotSeconds; ++i) {
    const bool was_set = b.second_flags[static_cast<std::size_t>(i)].exchange(0) == 1;
    if (was_set && i >= r.lo && i < r.hi) ++s.active_seconds;
  }
  s.keystrokes = b.keystrokes.exchange(0);
  s.mouse_clicks = b.mouse_clicks.exchange(0);
  return s;
}

namespace {

// Saturating: a reset between the read and here leaves less than was read.
void subtract(std::atomic<std::uint32_t>& counter, std::uint32_t read) {
  std::uint32_t now = counter.load();
  while (!counter.compare_exchange_weak(now, now > read ? now - read : 0)) {
  }
}

}  // namespace

void ActivityMonitor::consume_segment(std::int64_t start, const ActivitySummary& read) {
  SlotBucket& b = bucket_for(start);
  for (auto& flag : b.second_flags) flag.store(0);
  subtract(b.keystrokes, read.keystrokes);
  subtract(b.mouse_clicks, read.mouse_clicks);
}

void ActivityMonitor::reset_slot(std::int64_t t) {
  SlotBucket& b = bucket_for(t);
  for (auto& flag : b.second_flags) flag.store(0);
  b.keystrokes.store(0);
  b.mouse_clicks.store(0);
}

void ActivityMonitor::shift_last_input(std::int64_t expected, std::int64_t value) {
  last_input_at_.compare_exchange_strong(expected, value);
}

MonitorStatus ActivityMonitor::status() const {
  MonitorStatus st;
  st.available = available_.load();
  std::lock_guard lock(error_mutex_);
  st.error = error_;
  st.source = source_;
  st.counts_measured = counts_measured_.load();
  return st;
}

bool ActivityMonitor::mark_started() {
  return !started_.exchange(true);
}

void ActivityMonitor::fail(std::string text) {
  available_.store(false);
  failed_.store(true);
  std::lock_guard lock(error_mutex_);
  error_ = std::move(text);
}

void ActivityMonitor::describe_source(std::string source, bool counts_measured) {
  counts_measured_.store(counts_measured);
  std::lock_guard lock(error_mutex_);
  source_ = std::move(source);
}

}  // namespace quorvel::activity
