#include "http_exchange.hpp"

#include "http/auth.hpp"
#include "http/body_reader.hpp"
#include "state/clock_drift.hpp"
#include "state/devices.hpp"
#include "http/http_util.hpp"
#include "state/limits.hpp"
#include "state/policy_store.hpp"
#include "state/presence.hpp"
#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "server_clock.hpp"
#include "state/store.hpp"

namespace quorvel::devserver {
namespace {

constexpr std::int64_t kNextHeartbeatSeconds = 60;

struct Beat {
  std::optional<std::string> project_id;
  bool tracking = false;
  std::int64_t client_ms = 0;
  std::optional<std::string> device_id;
};

Beat read_beat(BodyReader& body) {
  Beat b;
  body.text("employeeId");
  body.text("organizationId");
  b.project_id = body.nullable_text("projectId");
  body.nullable_text("taskId");
  b.tracking = body.boolean("isTracking");
  body.nullable_text("currentWindowTitle");
  body.nullable_text("currentAppName");
  b.client_ms = body.time("clientTimestampUtc");
  body.nullable_time("lastScreenshotCapturedAt");
  body.nonblank_text("agentVersion");
  body.nonblank_text("platform");
  body.optional_text("policyVersion");
  body.boolean("onBreak");
  b.device_id = body.optional_text("deviceId");
  return b;
}

struct Reply {
  std::optional<OrgPolicy> policy;
  std::optional<std::string> acked;
  std::optional<LimitStatus> limit;
  std::optional<OtherDevice> elsewhere;
};

// The device this heartbeat speaks for: the installation id it sends, else the
// device row of its session, else the session itself.
db::StoreResult<std::pair<std::string, std::string>> device_identity(db::Connection& conn,
                                                                     const Caller& caller,
                                                                     const Beat& beat) {
  std::optional<DeviceRow> row;
  if (caller.token.device_row_id) {
    auto found = device_by_row_id(conn, *caller.token.device_row_id);
    if (!found) return Err{std::move(found).error()};
    row = *found;
  }
  std::string key = beat.device_id ? *beat.device_id
                    : row          ? row->device_id
                                   : "session:" + caller.token.session_id;
  std::string name = row ? row->name : "another device";
  if (beat.device_id && (!row || row->device_id != *beat.device_id)) {
    auto registered = device_name(conn, caller.user.id, *beat.device_id);
    if (!registered) return Err{std::move(registered).error()};
    if (*registered) name = **registered;
  }
  return std::pair{std::move(key), std::move(name)};
}

void heartbeat(Context& ctx, const Request& req, Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const Beat beat = read_beat(body);
  if (!body.ok()) return body.send(res);
  if (json->at("employeeId") != caller->user.id ||
      json->at("organizationId") != caller->user.organization_id) {
    return send_error(res, 403, "FORBIDDEN", "This heartbeat speaks for another employee.");
  }

  const Scenario scenario = ctx.scenario.get();
  const std::int64_t now = now_ms();
  auto reply = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Reply> {
    auto identity = device_identity(conn, *caller, beat);
    if (!identity) return Err{std::move(identity).error()};
    const auto& [key, name] = *identity;
    auto seen = record_presence(conn, caller->user.id, key, name, beat.tracking, now);
    if (!seen) return Err{std::move(seen).error()};
    Reply r;
    auto elsewhere = tracking_elsewhere(conn, caller->user.id, key, now);
    if (!elsewhere) return Err{std::move(elsewhere).error()};
    r.elsewhere = *elsewhere;
    auto policy = load_policy(conn, caller->user.organization_id);
    if (!policy) return Err{std::move(policy).error()};
    r.policy = *policy;
    auto acked = acknowledged_version(conn, caller->user.id);
    if (!acked) return Err{std::move(acked).error()};
    r.acked = *acked;
    auto limit = current_limit(conn, scenario, r.policy, caller->user.id, now);
    if (!limit) return Err{std::move(limit).error()};
    r.limit = *limit;
    return r;
  });
  if (!reply) return send_store_error(res, reply.error());

  Json budget_stop = nullptr;
  for (const auto& stop : scenario.budget_stops) {
    if (beat.project_id && stop.project_id == *beat.project_id) {
      budget_stop = Json{{"projectId", stop.project_id}, {"budgetId", stop.budget_id}};
      break;
    }
  }
  Json elsewhere = nullptr;
  if (scenario.tracking_elsewhere) {
    elsewhere = Json{{"deviceName", scenario.tracking_elsewhere->device_name},
                     {"since", scenario.tracking_elsewhere->since}};
  } else if (reply->elsewhere) {
    elsewhere = Json{{"deviceName", reply->elsewhere->device_name},
                     {"since", rfc3339(reply->elsewhere->since_ms)}};
  }
  const ClockDrift drift = clock_drift(beat.client_ms, now, scenario.clock_drift_seconds);

  Json out;
  out["nextHeartbeatInSeconds"] = kNextHeartbeatSeconds;
  out["limitRemainingSeconds"] = reply->limit ? Json(reply->limit->remaining_seconds()) : Json();
  out["budgetStop"] = budget_stop;
  out["limit"] = reply->limit ? limit_json(*reply->limit) : Json();
  out["trackingElsewhere"] = elsewhere;
  out["serverTimestampUtc"] = rfc3339(now);
  out["clockDriftSeconds"] = drift.seconds;
  out["clockDriftFlagged"] = drift.flagged;
  // A server without the policy endpoint has no policy to point at.
  const bool policy = reply->policy && scenario.policy_endpoint;
  out["policyVersion"] = policy ? Json(reply->policy->version) : Json();
  out["requiresAcknowledgement"] = policy ? Json(needs_ack(*reply->policy, reply->acked)) : Json();
  send_json(res, 200, out);
}

}  // namespace

void add_heartbeat_route(Router& router, Context& ctx) {
  router.post("/api/v1/telemetry/heartbeat",
              [&ctx](const auto& req, auto& res) { heartbeat(ctx, req, res); });
}

}  // namespace quorvel::devserver
