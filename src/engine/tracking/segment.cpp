#include "engine/tracking/segment.hpp"

#include "db/kv.hpp"
#include "db/local_store.hpp"
#include "db/screenshot_files.hpp"
#include "db/transaction.hpp"
#include "engine/tracking/activity_tracking.hpp"
#include "engine/tracking/screenshot_plan.hpp"
#include "engine/tracking/session_policy.hpp"
#include "util/uuid.hpp"

namespace quorvel::engine {
namespace {

// A user this long without input may be idle: the closed row waits for
// them to come back before it may be uploaded.
constexpr std::int64_t kGraceAfterSeconds = 60;
constexpr std::int64_t kGraceMarginSeconds = 5;

std::int64_t now_s(const Engine& engine) { return floor_div(engine.host().wall_ms(), 1000); }

// What a close writes, decided before the store is touched.
struct ClosePlan {
  db::IntervalRow row;
  activity::ActivitySummary read;  // taken from the monitor once the close commits
  std::optional<std::string> sites_json;
  std::optional<std::int64_t> hold_until;
  bool held = false;
};

ClosePlan plan_close(const Engine& engine, const EngineState& s, const TrackingSession& session, std::int64_t t) {
  ClosePlan p;
  p.row = segment_figures(engine, s, session, t, &p.read);
  const std::int64_t last_input = engine.monitor().last_input_at();
  const auto& timeout = s.policy.policy.idle_timeout_seconds;
  if (t - last_input >= kGraceAfterSeconds && !s.idle && timeout) {
    p.hold_until = last_input + *timeout + kGraceMarginSeconds;
  }
  // While the idle question is open, the time belongs to its answer.
  p.held = s.idle.has_value();
  p.sites_json = segment_sites_json(session, p.row.total_seconds);
  return p;
}

// Yields the image files of a discarded empty segment.
db::StoreResult<std::vector<std::string>> write_close(db::Connection& conn, const ClosePlan& p,
                                                      std::int64_t created_at) {
  if (p.row.total_seconds <= 0) return db::delete_interval(conn, p.row.interval_id);
  if (auto r = db::write_sites(conn, p.row.interval_id, p.sites_json); !r) return Err{std::move(r).error()};
  if (auto r = db::upsert_interval(conn, p.row, created_at); !r) return Err{std::move(r).error()};
  if (auto r = db::close_interval(conn, p.row.interval_id, p.hold_until, p.held); !r) {
    return Err{std::move(r).error()};
  }
  return std::vector<std::string>{};
}

void after_close(const Engine& engine, EngineState& s, const TrackingSession& session, const ClosePlan& p,
                 const std::vector<std::string>& files) {
  engine.monitor().consume_segment(session.segment_start, p.read);
  if (p.hold_until && p.row.total_seconds > 0) s.hold_pending = true;
  db::remove_screenshot_files(engine.screenshots_dir(), files);
}

TrackingSession new_session(SegmentStart&& start) {
  TrackingSession t;
  t.interval_id = util::new_uuid_v4();
  t.project_id = std::move(start.project_id);
  t.task_id = std::move(start.task_id);
  t.started_at = start.session_start;
  t.run_started_at = start.session_start;
  t.slot_index = util::slot_index(start.start);
  t.segment_start = start.start;
  t.last_save = start.start;
  t.applied = std::move(start.applied);
  return t;
}

db::IntervalRow opening_row(const Engine& engine, const EngineState& s, const TrackingSession& t) {
  db::IntervalRow r;
  r.interval_id = t.interval_id;
  r.employee_id = s.session->user.id;
  r.organization_id = s.session->user.organization_id;
  r.project_id = t.project_id;
  r.task_id = t.task_id;
  r.started_at_ms = t.segment_start * 1000;
  r.ended_at_ms = r.started_at_ms;
  r.activity_tracked = activity_tracked(t, engine.monitor());
  r.policy_version = t.applied.version;
  return r;
}

// What follows a written opening: the selection the tray starts from,
// counting input under the new segment's policy, and the slot's screenshots.
void after_open(const Engine& engine, EngineState& s, const TrackingSession& t) {
  const Json selection = {{"projectId", t.project_id},
                          {"taskId", t.task_id ? Json(*t.task_id) : Json(nullptr)}};
  (void)engine.store().kv_set("last_selection", selection.dump());
  engine.monitor().set_counting(t.applied.policy.record_activity);
  const AgentPolicy& p = t.applied.policy;
  plan_screenshots(s.screenshots.schedule, t.segment_start, p.screenshots_per_slot, p.screenshots_per_slot_min,
                   engine.random());
}

// The next segment of a run keeps its note and where the run began.
void carry_run(const TrackingSession& from, TrackingSession& to) {
  to.note = from.note;
  to.run_started_at = from.run_started_at;
}

SegmentStart next_segment_of(const EngineState& s, const TrackingSession& session, std::int64_t t) {
  return {session.project_id, session.task_id, t, session.started_at, session_policy(s.policy, &session.applied)};
}

}  // namespace

SegmentResult open_segment(const Engine& engine, EngineState& s, SegmentStart start) {
  if (!s.session) return Err{not_signed_in()};
  TrackingSession t = new_session(std::move(start));
  const db::IntervalRow row = opening_row(engine, s, t);
  auto written = engine.store().with_lock(
      [&](db::Connection& conn) { return db::upsert_interval(conn, row, now_s(engine)); });
  if (!written) return Err{local_db_error(written.error().message)};
  after_open(engine, s, t);
  return t;
}

Status<CommandError> close_segment(const Engine& engine, EngineState& s, const TrackingSession& session,
                                   std::int64_t t) {
  const ClosePlan plan = plan_close(engine, s, session, t);
  auto files = engine.store().with_lock([&](db::Connection& conn) -> db::StoreResult<std::vector<std::string>> {
    auto tx = db::begin_transaction(conn);
    if (!tx) return Err{std::move(tx).error()};
    auto paths = write_close(conn, plan, now_s(engine));
    if (!paths) return paths;
    if (auto c = tx->commit(); !c) return Err{std::move(c).error()};
    return paths;
  });
  if (!files) return Err{local_db_error(files.error().message)};
  after_close(engine, s, session, plan, *files);
  return ok_unit;
}

SegmentResult reopen_segment(const Engine& engine, EngineState& s, const TrackingSession& session, std::int64_t t) {
  auto next = open_segment(engine, s, next_segment_of(s, session, t));
  if (next) carry_run(session, *next);
  return next;
}

SegmentResult close_and_reopen(const Engine& engine, EngineState& s, const TrackingSession& session,
                               std::int64_t close_at, std::int64_t reopen_at) {
  if (!s.session) return Err{not_signed_in()};
  const ClosePlan plan = plan_close(engine, s, session, close_at);
  TrackingSession next = new_session(next_segment_of(s, session, reopen_at));
  carry_run(session, next);
  const db::IntervalRow opening = opening_row(engine, s, next);
  const std::int64_t created_at = now_s(engine);
  auto files = engine.store().with_lock([&](db::Connection& conn) -> db::StoreResult<std::vector<std::string>> {
    auto tx = db::begin_transaction(conn);
    if (!tx) return Err{std::move(tx).error()};
    auto paths = write_close(conn, plan, created_at);
    if (!paths) return paths;
    if (auto r = db::upsert_interval(conn, opening, created_at); !r) return Err{std::move(r).error()};
    if (auto c = tx->commit(); !c) return Err{std::move(c).error()};
    return paths;
  });
  if (!files) return Err{local_db_error(files.error().message)};
  after_close(engine, s, session, plan, *files);
  after_open(engine, s, next);
  return next;
}

}  // namespace quorvel::engine
