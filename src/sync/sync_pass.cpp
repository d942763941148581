#include "sync/sync_pass.hpp"

#include <optional>

#include "engine/account/api_access.hpp"
#include "sync/interval_uploads.hpp"
#include "sync/note_uploads.hpp"
#include "util/log.hpp"

namespace quorvel::sync {
namespace {

BatchOutcome upload_batch(const UploadContext& ctx) {
  BatchOutcome intervals = upload_intervals(ctx);
  if (intervals.kind != BatchOutcome::Kind::Done || intervals.queue_unread) return intervals;
  BatchOutcome notes = upload_notes(ctx);
  notes.accepted = intervals.accepted;
  return notes;
}

// Takes the client and marks the pass as running; none when there is no one
// to upload for.
std::optional<UploadContext> begin_pass(const std::shared_ptr<engine::Engine>& engine) {
  auto s = engine->lock();
  auto client = engine::make_api_client(engine, *s);
  if (!client || !s->session) return std::nullopt;
  UploadContext ctx{engine, std::move(*client), s->session->user.id};
  s->sync.syncing = true;
  engine->refresh_figures(*s);
  const Json snapshot = engine->snapshot(*s);
  s.unlock();
  engine->emit("quorvel://tick", snapshot);
  return ctx;
}

void end_pass(const UploadContext& ctx, const BatchOutcome& last, std::int64_t total) {
  engine::Engine& engine = *ctx.engine;
  auto s = engine.lock();
  // Signed out or another employee meanwhile: this pass's news are not theirs.
  if (!s->session || s->session->user.id != ctx.employee_id) return;
  s->sync.syncing = false;
  switch (last.kind) {
    case BatchOutcome::Kind::Done: {
      // A pass that sent nothing knows nothing of the network: the flag stays
      // as the heartbeat left it, so its return still releases what waits.
      if (ctx.reached_server) s->sync.online = true;
      s->sync.last_error.reset();
      s->sync.last_sync_at_ms = ctx.now_ms();
      engine.refresh_figures(*s);
      const Json snapshot = engine.snapshot(*s);
      s.unlock();
      engine.emit("quorvel://tick", snapshot);
      if (total > 0) log::info(log::sync(), "synced {} interval(s)", total);
      return;
    }
    case BatchOutcome::Kind::Failed: {
      s->sync.online = false;
      s->sync.last_error = last.error;
      engine.refresh_figures(*s);
      const Json snapshot = engine.snapshot(*s);
      s.unlock();
      engine.emit("quorvel://tick", snapshot);
      return;
    }
    case BatchOutcome::Kind::SessionRejected:
      engine.refresh_figures(*s);
      engine::mark_auth_expired(engine, *s);
      return;
  }
}

void run_pass(const std::shared_ptr<engine::Engine>& engine) {
  std::optional<UploadContext> ctx = begin_pass(engine);
  if (!ctx) return;
  std::int64_t total = 0;
  BatchOutcome last;
  do {
    last = upload_batch(*ctx);
    total += last.accepted;
  } while (last.kind == BatchOutcome::Kind::Done && last.accepted == kBatchSize);
  end_pass(*ctx, last, total);
}

}  // namespace

void sync_pass(const std::shared_ptr<engine::Engine>& engine) {
  // A pass asked for while another runs follows it (and is shared with any
  // other request made meanwhile): side by side, both would presign, PUT and
  // post the same rows, and one could drop what the other just had accepted.
  engine->upload_passes().run([&] { run_pass(engine); });
}

}  // namespace quorvel::sync
