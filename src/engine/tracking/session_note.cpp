#include "engine/tracking/session_note.hpp"

#include "db/local_store.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace quorvel::engine {
namespace {

constexpr std::size_t kMaxNoteChars = 1000;

constexpr const char* kSaveNote =
    "INSERT INTO local_notes (note_id, employee_id, organization_id, project_id, task_id, started_at, ended_at, "
    "body, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9) ON CONFLICT(note_id) DO UPDATE "
    "SET project_id = excluded.project_id, task_id = excluded.task_id, started_at = excluded.started_at, "
    "ended_at = excluded.ended_at, body = excluded.body, updated_at = excluded.updated_at, "
    "revision = local_notes.revision + 1, synced = 0, failed = 0, sync_attempts = 0, next_attempt_at = 0";

constexpr const char* kEndNote =
    "UPDATE local_notes SET ended_at = MAX(started_at, ?2), revision = revision + 1, synced = 0, failed = 0, "
    "sync_attempts = 0, next_attempt_at = 0, updated_at = ?3 WHERE note_id = ?1 AND ended_at <> MAX(started_at, ?2)";

}  // namespace

Result<Json, CommandError> set_note(Engine& engine, const std::string& typed) {
  const std::string body(util::first_chars(util::trim_unicode(typed), kMaxNoteChars));
  auto s = engine.lock();
  if (!s->session) return Err{not_signed_in()};
  if (!s->tracking) return Err{CommandError{"NOT_TRACKING", "Start the timer to add a note to this session.", {}}};
  TrackingSession& t = *s->tracking;
  if (body.empty()) {
    t.note.reset();
    return engine.snapshot(*s);
  }
  const std::string id = t.note ? t.note->id : util::new_uuid_v4();
  const std::int64_t now = floor_div(engine.host().wall_ms(), 1000);
  auto saved = engine.store().with_lock([&](db::Connection& conn) {
    return conn.execute(db::cached(kSaveNote), id, s->session->user.id, s->session->user.organization_id,
                        t.project_id, t.task_id, t.run_started_at * 1000, now * 1000, body, now);
  });
  if (!saved) return Err{local_db_error(saved.error().message)};
  t.note = SessionNote{id, body};
  engine.nudge_upload();
  return engine.snapshot(*s);
}

void end_note(const Engine& engine, const TrackingSession& session, std::int64_t end) {
  if (!session.note) return;
  const std::int64_t now = floor_div(engine.host().wall_ms(), 1000);
  auto ended = engine.store().with_lock([&](db::Connection& conn) {
    return conn.execute(db::cached(kEndNote), session.note->id, end * 1000, now);
  });
  if (!ended) log::warn(log::engine(), "could not update the note: {}", ended.error().message);
}

}  // namespace quorvel::engine
