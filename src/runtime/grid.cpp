#include "runtime/scheduler.hpp"

namespace quorvel::runtime {

Millis delay_to_next_grid_point(Millis origin, Millis period, Millis now) {
  if (period <= 0) return 0;
  // Floor division, so that times before the origin land on the same grid.
  Millis steps = (now - origin) / period;
  if ((now - origin) % period < 0) --steps;
  const Millis last_point = origin + steps * period;
  return last_point + period - now;
}

}  // namespace quorvel::runtime
