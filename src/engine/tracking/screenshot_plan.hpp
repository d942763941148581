#pragma once
// When in a slot the screenshots are taken: a few random moments, spread so
// that they never bunch up, none right after the timer starts or just
// before the slot ends.
#include <cstdint>
#include <optional>

#include "engine/state/screenshot_state.hpp"
#include "util/random.hpp"

namespace quorvel::engine {

// Keeps the schedule when it was drawn for this slot with these counts (only
// moments already past go); otherwise draws the moments from `now` (unix
// seconds) to the end of its slot.
void plan_screenshots(std::optional<ScreenshotSchedule>& schedule, std::int64_t now, std::uint8_t per_slot,
                      std::uint8_t per_slot_min, util::RandomSource& random);

}  // namespace quorvel::engine
