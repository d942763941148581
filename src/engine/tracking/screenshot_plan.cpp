#include "engine/tracking/screenshot_plan.hpp"

#include <algorithm>

#include "util/slot_math.hpp"

namespace quorvel::engine {
namespace {

// No shot this close to the interval's opening or to the slot's end.
constexpr std::int64_t kMarginMs = 15'000;
constexpr std::int64_t kMinRemainingS = 45;
constexpr std::int64_t kMaxGapMs = 5'000;
constexpr int kDrawAttempts = 64;

std::int64_t draw_below(util::RandomSource& random, std::int64_t bound) {
  return static_cast<std::int64_t>(random.below(static_cast<std::uint64_t>(bound)));
}

bool spaced(const std::vector<std::int64_t>& times, std::int64_t gap) {
  for (std::size_t i = 1; i < times.size(); ++i) {
    if (times[i] - times[i - 1] < gap) return false;
  }
  return true;
}

std::vector<std::int64_t> draw_moments(std::int64_t now, std::int64_t slot, std::uint8_t per_slot,
                                       std::uint8_t per_slot_min, util::RandomSource& random) {
  if (per_slot == 0) return {};
  const std::int64_t lowest = std::min(per_slot_min, per_slot);
  const std::int64_t n = lowest + draw_below(random, per_slot - lowest + 1);
  const std::int64_t slot_end = util::slot_end(slot);
  const std::int64_t remaining = slot_end - now;
  if (remaining < kMinRemainingS) return {};
  const std::int64_t start = now * 1000 + kMarginMs;
  const std::int64_t end = slot_end * 1000 - kMarginMs;
  // A timer started halfway through the slot gets about half its shots.
  const std::int64_t count = (n * remaining + util::kSlotSeconds - 1) / util::kSlotSeconds;
  if (count == 0) return {};
  const std::int64_t gap = std::clamp<std::int64_t>((end - start) / count, 1, kMaxGapMs);

  std::vector<std::int64_t> times(static_cast<std::size_t>(count));
  for (int attempt = 0; attempt < kDrawAttempts; ++attempt) {
    for (auto& t : times) t = start + draw_below(random, end - start);
    std::sort(times.begin(), times.end());
    if (spaced(times, gap)) return times;
  }
  // Unlucky every time: one moment in each of count equal parts.
  const std::int64_t step = (end - start) / count;
  for (std::int64_t i = 0; i < count; ++i) {
    times[static_cast<std::size_t>(i)] = start + i * step + (step < 2 ? 0 : draw_below(random, step));
  }
  return times;
}

}  // namespace

void plan_screenshots(std::optional<ScreenshotSchedule>& schedule, std::int64_t now, std::uint8_t per_slot,
                      std::uint8_t per_slot_min, util::RandomSource& random) {
  const std::int64_t slot = util::slot_index(now);
  if (schedule && schedule->slot == slot && schedule->per_slot == per_slot &&
      schedule->per_slot_min == per_slot_min) {
    auto& times = schedule->times;
    times.erase(times.begin(), std::lower_bound(times.begin(), times.end(), now * 1000));
    return;
  }
  schedule = ScreenshotSchedule{draw_moments(now, slot, per_slot, per_slot_min, random), slot, per_slot_min,
                                per_slot};
}

}  // namespace quorvel::engine
