#include "engine/tracking/automatic_stop.hpp"

#include "engine/tracking/session_note.hpp"
#include "util/log.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::engine {

Notice notice_at(const Engine& engine, std::string code, std::string message, std::int64_t at) {
  return Notice{std::move(code), std::move(message), util::format_rfc3339_s(at, engine.host().wall_ms()),
                std::nullopt};
}

void announce_automatic_stop(Engine& engine, EngineState& s, const TrackingSession& session, Notice notice,
                             std::int64_t now) {
  end_note(engine, session, now);
  engine.monitor().set_counting(false);
  log::info(log::engine(), "timer stopped automatically: {}", notice.code);
  const Json payload = to_json(notice);
  s.notice = std::move(notice);
  engine.refresh_figures(s);
  engine.nudge_upload();
  engine.nudge_heartbeat();
  engine.emit("quorvel://stopped", payload);
}

}  // namespace quorvel::engine
