#include "engine/limits/server_limit.hpp"

#include <algorithm>

#include "util/rfc3339.hpp"
#include "util/slot_math.hpp"

namespace quorvel::engine {
namespace {

std::optional<ServerLimitStatus> usable_status(const api::HeartbeatResponse& a, std::int64_t now_s) {
  if (!a.limit) return std::nullopt;
  const api::LimitStatusDto& l = *a.limit;
  std::optional<LimitKind> kind;
  if (l.kind == "DAILY") kind = LimitKind::Daily;
  if (l.kind == "WEEKLY") kind = LimitKind::Weekly;
  const auto start_ms = util::parse_rfc3339_ms(l.window_start);
  const auto end_ms = util::parse_rfc3339_ms(l.window_end);
  if (!kind || !start_ms || !end_ms || l.limit_seconds < 1) return std::nullopt;
  const std::int64_t start = util::floor_div(*start_ms, 1000);
  const std::int64_t end = util::floor_div(*end_ms, 1000);
  if (start >= end || now_s < start || now_s >= end) return std::nullopt;
  std::int64_t used = l.used_seconds;
  // The remaining time, when the server sends it, is the fresher figure.
  if (a.limit_remaining_seconds) used = std::max(used, l.limit_seconds - *a.limit_remaining_seconds);
  return ServerLimitStatus{*kind, l.limit_seconds, std::max<std::int64_t>(used, 0), start, end};
}

}  // namespace

void store_server_limit(LimitAccounting& acc, const api::HeartbeatResponse& answer, std::int64_t now_s,
                        std::int64_t open_segment_seconds) {
  const std::optional<ServerLimitStatus> status = usable_status(answer, now_s);
  if (!status) {
    acc.server_status.reset();
    return;
  }
  const bool same_window = acc.server_status && acc.server_status->window_start == status->window_start &&
                           acc.server_status->window_end == status->window_end;
  if (!same_window) acc.server_window = LimitWindow{status->window_start, status->window_end, 0, 0};
  acc.server_status = status;
  acc.tracked_since_status = 0;
  acc.used_at_status =
      std::max(status->used_seconds + std::max<std::int64_t>(open_segment_seconds, 0), acc.server_window.high_water);
}

}  // namespace quorvel::engine
