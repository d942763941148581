#include "sync/note_uploads.hpp"

#include "api/telemetry_bodies.hpp"
#include "db/local_store.hpp"
#include "db/upload_queue.hpp"
#include "sync/failure_class.hpp"
#include "sync/retry_delay.hpp"
#include "util/log.hpp"

namespace quorvel::sync {
namespace {

api::ApiResult send_note(const UploadContext& ctx, const db::PendingNote& note) {
  api::NoteUpload body;
  body.started_at_ms = note.started_at;
  body.ended_at_ms = note.ended_at;
  body.project_id = note.project_id;
  body.task_id = note.task_id;
  body.body = note.body;
  std::string path = "/notes/";
  path += note.note_id;
  return ctx.send("PUT", path, api::note_body(body));
}

void record_retry(const UploadContext& ctx, const std::string& id, const std::string& text, bool failed) {
  const std::int64_t now = ctx.now_s();
  (void)ctx.engine->store().with_lock([&](db::Connection& c) {
    return db::record_note_retry(
        c, id, text, [now](std::int64_t attempts) { return now + retry_delay_seconds(attempts); }, failed);
  });
}

}  // namespace

BatchOutcome upload_notes(const UploadContext& ctx) {
  auto notes = ctx.engine->store().with_lock(
      [&](db::Connection& c) { return db::pending_notes(c, ctx.employee_id, ctx.now_s(), kBatchSize); });
  if (!notes) {
    log::error(log::sync(), "note queue read failed: {}", notes.error().message);
    return BatchOutcome::done(0);
  }
  for (const db::PendingNote& note : *notes) {
    api::ApiResult answer = send_note(ctx, note);
    // Deleted on the server is as final as accepted.
    if (answer || answer.error().is_server(410)) {
      (void)ctx.engine->store().with_lock(
          [&](db::Connection& c) { return db::mark_note_accepted(c, note.note_id, note.revision); });
      continue;
    }
    const api::ApiError& e = answer.error();
    if (e.kind == api::ApiError::Kind::Network) {
      record_retry(ctx, note.note_id, e.text(), false);
      return BatchOutcome::failed(0, e.message);
    }
    if (e.kind == api::ApiError::Kind::Unauthorized) return BatchOutcome::session_rejected(0);
    log::warn(log::sync(), "note {} not uploaded: {}", note.note_id, e.text());
    record_retry(ctx, note.note_id, e.text(), classify(e) == FailureClass::Permanent);
  }
  return BatchOutcome::done(0);
}

}  // namespace quorvel::sync
