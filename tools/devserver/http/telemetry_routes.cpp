#include "http_exchange.hpp"

#include "http/auth.hpp"
#include "http/body_reader.hpp"
#include "state/clock_drift.hpp"
#include "http/http_util.hpp"
#include "http/interval_body.hpp"
#include "state/object_storage.hpp"
#include "state/presign.hpp"
#include "state/projects.hpp"
#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "server_clock.hpp"
#include "server_log.hpp"
#include "state/store.hpp"
#include "util/uuid.hpp"

namespace quorvel::devserver {
namespace {

constexpr std::int64_t kMaxScreenshotBytes = 20 * 1024 * 1024;
// An interval may end a little after our clock says "now" (clock drift,
// transit); beyond this it is refused until time catches up.
constexpr std::int64_t kFutureToleranceMs = 300'000;

std::string screenshot_key(const User& user, const std::string& interval_id,
                           const std::string& screenshot_id) {
  return "screenshots/" + user.organization_id + "/" + user.id + "/" + interval_id + "/" +
         screenshot_id + ".webp";
}

void presign(Context& ctx, const Request& req, Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const std::string interval_id = body.text("intervalId");
  const std::string screenshot_id = body.text("screenshotId");
  body.time("capturedAt");
  const std::int64_t monitor = body.integer("monitorIndex");
  const std::string content_type = body.text("contentType");
  const std::int64_t size = body.integer("fileSizeBytes");
  if (body.ok() && !util::is_uuid(interval_id)) body.fail("intervalId", "must be a UUID");
  if (body.ok() && !util::is_uuid(screenshot_id)) body.fail("screenshotId", "must be a UUID");
  if (body.ok() && monitor < 0) body.fail("monitorIndex", "must not be negative");
  if (!body.ok()) return body.send(res);
  if (content_type != "image/webp") {
    return send_error(res, 422, "UNSUPPORTED_CONTENT_TYPE", "Screenshots must be image/webp.",
                      Json{{"field", "contentType"}});
  }
  if (size < 1 || size > kMaxScreenshotBytes) {
    return send_error(res, 422, "INVALID_FILE_SIZE",
                      "A screenshot must have between 1 byte and 20 MiB.",
                      Json{{"field", "fileSizeBytes"}});
  }

  const std::int64_t now = now_ms();
  UploadGrant grant;
  grant.object_key = screenshot_key(caller->user, interval_id, screenshot_id);
  grant.expires_unix_s = now / 1000 + ctx.scenario.get().presign_ttl_seconds;
  grant.size_bytes = size;
  grant.screenshot_id = screenshot_id;

  Json headers;
  headers["Content-Type"] = "image/webp";
  headers["x-amz-meta-screenshot-id"] = screenshot_id;
  Json out;
  out["uploadUrl"] =
      ctx.base_url + "/storage/" + grant.object_key + "?" + ctx.presigner.sign(grant);
  out["s3ObjectKey"] = grant.object_key;
  out["requiredHeaders"] = headers;
  out["expiresAt"] = rfc3339(grant.expires_unix_s * 1000);
  send_json(res, 200, out);
}

struct IngestOutcome {
  enum class Kind {
    Created,
    Duplicate,
    Foreign,
    Future,
    UnknownProject,
    UnknownTask,
    Missing
  } kind;
  std::int64_t screenshots = 0;
  std::vector<std::string> missing;

  static IngestOutcome of(Kind kind, std::int64_t screenshots = 0) {
    return {kind, screenshots, {}};
  }
};

db::StoreResult<IngestOutcome> ingest(db::Connection& conn, ObjectStorage& objects,
                                      const Caller& caller, const IntervalUpload& u,
                                      const std::string& body_text, std::int64_t now) {
  using Kind = IngestOutcome::Kind;
  auto existing =
      conn.query_row("SELECT user_id, screenshots FROM intervals WHERE id = ?1", u.interval_id);
  if (!existing) return Err{std::move(existing).error()};
  if (*existing) {
    if ((*existing)->text_at(0).value_or("") != caller.user.id)
      return IngestOutcome::of(Kind::Foreign);
    return IngestOutcome::of(Kind::Duplicate, (*existing)->int64_at(1));
  }
  // A repeat is answered like the first time; only new intervals are judged by the clock.
  if (u.ended_at_ms > now + kFutureToleranceMs) return IngestOutcome::of(Kind::Future);
  auto access = project_access(conn, caller.user.organization_id, u.project_id, caller.user.id);
  if (!access) return Err{std::move(access).error()};
  if (!*access || !(*access)->member) return IngestOutcome::of(Kind::UnknownProject);
  if (u.task_id) {
    auto task = conn.query_row("SELECT 1 FROM tasks WHERE id = ?1 AND project_id = ?2", *u.task_id,
                               u.project_id);
    if (!task) return Err{std::move(task).error()};
    if (!*task) return IngestOutcome::of(Kind::UnknownTask);
  }
  IngestOutcome out = IngestOutcome::of(Kind::Missing);
  for (const auto& shot : u.screenshots) {
    const std::string expected = screenshot_key(caller.user, u.interval_id, shot.screenshot_id);
    auto stored = objects.exists(conn, expected);
    if (!stored) return Err{std::move(stored).error()};
    if (shot.object_key != expected || !*stored) out.missing.push_back(shot.screenshot_id);
  }
  if (!out.missing.empty()) return out;
  auto done = conn.execute(
      "INSERT INTO intervals (id, user_id, project_id, started_at_ms, ended_at_ms, total_seconds, "
      "screenshots, body_json, received_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      u.interval_id, caller.user.id, u.project_id, u.started_at_ms, u.ended_at_ms, u.total_seconds,
      static_cast<std::int64_t>(u.screenshots.size()), body_text, now);
  if (!done) return Err{std::move(done).error()};
  return IngestOutcome::of(Kind::Created, static_cast<std::int64_t>(u.screenshots.size()));
}

void intervals(Context& ctx, const Request& req, Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const IntervalUpload u = read_interval(body);
  if (!body.ok()) return body.send(res);
  if (u.employee_id != caller->user.id || u.organization_id != caller->user.organization_id) {
    return send_error(res, 403, "FORBIDDEN", "This interval belongs to another employee.");
  }

  const std::int64_t now = now_ms();
  auto outcome = ctx.store.with([&](db::Connection& conn) {
    return ingest(conn, ctx.objects, *caller, u, json->dump(), now);
  });
  if (!outcome) return send_store_error(res, outcome.error());

  using Kind = IngestOutcome::Kind;
  switch (outcome->kind) {
    case Kind::Foreign:
      return send_error(res, 422, "INTERVAL_ID_TAKEN", "Another employee sent this interval id.");
    case Kind::Future:
      return send_error(res, 422, "INTERVAL_IN_FUTURE", "The interval ends in the future.",
                        Json{{"endedAt", rfc3339(u.ended_at_ms)}, {"serverTime", rfc3339(now)}});
    case Kind::UnknownProject:
      return send_error(res, 422, "PROJECT_NOT_FOUND", "You are not a member of this project.");
    case Kind::UnknownTask:
      return send_error(res, 422, "TASK_NOT_FOUND", "The task does not belong to this project.");
    case Kind::Missing:
      log::info(logger(), "interval {} lists {} screenshot(s) that never arrived", u.interval_id,
                    outcome->missing.size());
      return send_error(res, 409, "SCREENSHOT_NOT_UPLOADED",
                        "Some screenshots of this interval have not been uploaded.",
                        Json{{"missing", outcome->missing}});
    case Kind::Created:
    case Kind::Duplicate:
      break;
  }
  const ClockDrift drift =
      clock_drift(u.client_sent_at_ms, now, ctx.scenario.get().clock_drift_seconds);
  const bool created = outcome->kind == Kind::Created;
  Json out;
  out["intervalId"] = u.interval_id;
  out["status"] = created ? "created" : "duplicate";
  out["screenshotsAttached"] = outcome->screenshots;
  out["clockDriftSeconds"] = drift.seconds;
  out["clockDriftFlagged"] = drift.flagged;
  send_json(res, created ? 201 : 200, out);
}

}  // namespace

void add_telemetry_routes(Router& router, Context& ctx) {
  router.post("/api/v1/telemetry/presigned-url",
              [&ctx](const auto& req, auto& res) { presign(ctx, req, res); });
  router.post("/api/v1/telemetry/intervals",
              [&ctx](const auto& req, auto& res) { intervals(ctx, req, res); });
}

}  // namespace quorvel::devserver
