#pragma once
// Counters shared between the input hook thread and the engine. The hook's
// path takes no lock and allocates nothing: every field it touches is atomic.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "util/slot_math.hpp"

namespace quorvel::activity {

enum class InputKind { KeyPress, ButtonPress, Wheel, Motion };

struct ActivitySummary {
  std::int64_t active_seconds = 0;
  std::uint32_t keystrokes = 0;
  std::uint32_t mouse_clicks = 0;
};

struct MonitorStatus {
  bool available = false;
  std::optional<std::string> error;
  // False where the desktop tells only whether input happened (Wayland's idle
  // notifications): key and click counts are then not measured, not zero.
  bool counts_measured = true;
  std::optional<std::string> source;  // what feeds the monitor, for the log and the snapshot
};

class ActivityMonitor {
 public:
  static constexpr int kSlotSeconds = static_cast<int>(util::kSlotSeconds);

  explicit ActivityMonitor(std::int64_t now_s);

  void record_event(InputKind kind, std::int64_t t) noexcept;
  ActivitySummary peek_segment(std::int64_t start, std::int64_t end) const;
  ActivitySummary take_segment(std::int64_t start, std::int64_t end);
  // A committed close's read leaves the slot: the flags are cleared and the
  // counters lose what was read, so input that came after the read stays for
  // the slot's next segment.
  void consume_segment(std::int64_t start, const ActivitySummary& read);
  void reset_slot(std::int64_t t);
  void set_counting(bool counting) { counting_.exchange(counting); }
  bool counting() const { return counting_.load(); }
  std::int64_t last_input_at() const { return last_input_at_.load(); }
  void set_last_input_at(std::int64_t t) { last_input_at_.store(t); }
  // Compare-and-set, so an input that arrives meanwhile wins.
  void shift_last_input(std::int64_t expected, std::int64_t value);
  MonitorStatus status() const;

  // Claims the right to start the hook thread: true exactly once per monitor.
  // It does not make the hook available: a thread that was never created, or
  // one that finds no display or no RECORD, must not be reported as running.
  bool mark_started();
  // The hook's recording has begun (true) or ended (false). Lock-free: the
  // hook calls it from its event path.
  void set_recording(bool recording) noexcept { available_.store(recording); }
  // The hook failed: unavailable from now on, with the reason text.
  void fail(std::string text);
  // The source could not start or was lost: nothing tells us about input,
  // so activity is not tracked and nobody is asked whether they were idle.
  bool source_failed() const noexcept { return failed_.load(std::memory_order_relaxed); }
  // Set once by whatever feeds the monitor, before it starts recording.
  void describe_source(std::string source, bool counts_measured);

 private:
  struct SlotBucket {
    std::array<std::atomic<std::uint8_t>, kSlotSeconds> second_flags{};
    std::atomic<std::uint32_t> keystrokes{0};
    std::atomic<std::uint32_t> mouse_clicks{0};
  };

  static std::int64_t slot_of(std::int64_t t);
  SlotBucket& bucket_for(std::int64_t t) { return buckets_[static_cast<std::size_t>(slot_of(t) & 1)]; }
  const SlotBucket& bucket_for(std::int64_t t) const {
    return buckets_[static_cast<std::size_t>(slot_of(t) & 1)];
  }

  std::array<SlotBucket, 2> buckets_;
  std::atomic<std::int64_t> last_input_at_;
  mutable std::mutex error_mutex_;
  std::optional<std::string> error_;
  std::optional<std::string> source_;
  std::atomic<bool> counts_measured_{true};
  std::atomic<bool> failed_{false};
  std::atomic<bool> counting_{false};
  std::atomic<bool> available_{false};
  std::atomic<bool> started_{false};
};

}  // namespace quorvel::activity
