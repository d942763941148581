#include "http_exchange.hpp"

#include "http/auth.hpp"
#include "http/body_reader.hpp"
#include "http/http_util.hpp"
#include "http/routes.hpp"
#include "server_clock.hpp"
#include "state/store.hpp"
#include "util/uuid.hpp"

namespace quorvel::devserver {
namespace {

constexpr std::size_t kMaxNoteLength = 10'000;

void put_note(Context& ctx, const Request& req, Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  const std::string note_id = req.match(1);
  if (!util::is_uuid(note_id)) {
    return send_error(res, 400, "VALIDATION_ERROR", "The note id must be a UUID.",
                      Json{{"field", "noteId"}});
  }
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const std::int64_t started = body.time("startedAt");
  const std::int64_t ended = body.time("endedAt");
  body.nullable_text("projectId");
  body.nullable_text("taskId");
  const std::string text = body.text("body");
  body.nonblank_text("source");
  if (body.ok() && ended < started) body.fail("endedAt", "must not be before startedAt");
  if (body.ok() && text.size() > kMaxNoteLength) body.fail("body", "must be at most 10000 bytes");
  if (!body.ok()) return body.send(res);

  enum class Outcome { Saved, Deleted, Foreign };
  auto outcome = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Outcome> {
    auto row = conn.query_row("SELECT user_id, deleted FROM notes WHERE id = ?1", note_id);
    if (!row) return Err{std::move(row).error()};
    if (*row) {
      // A note deleted on the server stays deleted, whoever asks.
      if ((*row)->int64_at(1) != 0) return Outcome::Deleted;
      if ((*row)->text_at(0).value_or("") != caller->user.id) return Outcome::Foreign;
    }
    auto done = conn.execute(
        "INSERT INTO notes (id, user_id, body_json, deleted, updated_at_ms) "
        "VALUES (?1, ?2, ?3, 0, ?4) ON CONFLICT(id) DO UPDATE SET "
        "body_json = excluded.body_json, updated_at_ms = excluded.updated_at_ms",
        note_id, caller->user.id, json->dump(), now_ms());
    if (!done) return Err{std::move(done).error()};
    return Outcome::Saved;
  });
  if (!outcome) return send_store_error(res, outcome.error());
  switch (*outcome) {
    case Outcome::Foreign:
      return send_error(res, 403, "FORBIDDEN", "This note belongs to another employee.");
    case Outcome::Deleted:
      return send_error(res, 410, "NOTE_DELETED", "This note was deleted on the server.");
    case Outcome::Saved:
      break;
  }
  send_json(res, 200, Json{{"noteId", note_id}, {"status", "saved"}});
}

}  // namespace

void add_note_routes(Router& router, Context& ctx) {
  router.put(R"(/api/v1/notes/([^/]+))",
             [&ctx](const auto& req, auto& res) { put_note(ctx, req, res); });
}

}  // namespace quorvel::devserver
