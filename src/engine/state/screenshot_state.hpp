#pragma once
// Screenshots: the plan of the slot, the job in progress, the last one taken, and the storage guard.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::engine {

struct LastScreenshot {
  std::int64_t captured_at_ms = 0;
  std::optional<std::string> thumbnail_data_url;
  std::int64_t monitor_count = 0;
  std::optional<std::string> active_app_name;
  bool blurred = false;
};

// The capture moments of one slot. Outlives the intervals of its slot, so
// a timer stopped and started again in the slot keeps its moments.
struct ScreenshotSchedule {
  std::vector<std::int64_t> times;  // unix ms, ascending; a moment goes when it falls due
  std::int64_t slot = 0;
  std::uint8_t per_slot_min = 0;  // the policy counts it was drawn with
  std::uint8_t per_slot = 0;
};

struct ScreenshotState {
  std::optional<ScreenshotSchedule> schedule;
  bool capture_running = false;
  std::optional<LastScreenshot> last;

  void clear_on_sign_out() { last.reset(); }
};

struct StorageStatus {
  bool capturing_paused = false;
  std::optional<std::string> reason;  // "DISK_LOW" or "QUEUE_FULL"
  std::optional<std::string> message;
  std::uint64_t queued_bytes = 0;
};

}  // namespace quorvel::engine
