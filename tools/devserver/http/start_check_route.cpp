#include "http_exchange.hpp"

#include "http/auth.hpp"
#include "http/body_reader.hpp"
#include "http/http_util.hpp"
#include "state/limits.hpp"
#include "state/presence.hpp"
#include "state/projects.hpp"
#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "server_clock.hpp"
#include "state/store.hpp"

namespace quorvel::devserver {
namespace {

struct Checks {
  std::optional<ProjectAccess> project;
  std::optional<LimitStatus> limit;
  std::optional<OtherDevice> elsewhere;
};

void start_check(Context& ctx, const Request& req, Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const std::string device_id = body.nonblank_text("deviceId");
  const std::string project_id = body.nonblank_text("projectId");
  if (!body.ok()) return body.send(res);

  const Scenario scenario = ctx.scenario.get();
  const std::int64_t now = now_ms();
  auto checks = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Checks> {
    Checks c;
    auto project = project_access(conn, caller->user.organization_id, project_id, caller->user.id);
    if (!project) return Err{std::move(project).error()};
    c.project = *project;
    auto policy = load_policy(conn, caller->user.organization_id);
    if (!policy) return Err{std::move(policy).error()};
    auto limit = current_limit(conn, scenario, *policy, caller->user.id, now);
    if (!limit) return Err{std::move(limit).error()};
    c.limit = *limit;
    auto elsewhere = tracking_elsewhere(conn, caller->user.id, device_id, now);
    if (!elsewhere) return Err{std::move(elsewhere).error()};
    c.elsewhere = *elsewhere;
    return c;
  });
  if (!checks) return send_store_error(res, checks.error());

  if (!checks->project || !checks->project->member) {
    return send_error(res, 404, "PROJECT_NOT_FOUND", "You are not a member of this project.");
  }
  if (checks->project->status != "ACTIVE") {
    return send_error(res, 422, "PROJECT_NOT_TRACKABLE", "This project is closed for tracking.");
  }
  for (const auto& stop : scenario.budget_stops) {
    if (stop.project_id != project_id) continue;
    return send_error(res, 409, "BUDGET_EXHAUSTED",
                      "The budget of this project is used up. Ask your manager to extend it.",
                      Json{{"projectId", stop.project_id}, {"budgetId", stop.budget_id}});
  }
  if (checks->limit && checks->limit->used_seconds >= checks->limit->limit_seconds) {
    const bool daily = checks->limit->kind == "DAILY";
    return send_error(
        res, 409, "LIMIT_REACHED",
        std::string("You reached your ") + (daily ? "daily" : "weekly") + " tracking limit.",
        limit_json(*checks->limit));
  }
  std::optional<std::pair<std::string, std::string>> other;
  if (scenario.tracking_elsewhere) {
    other.emplace(scenario.tracking_elsewhere->device_name, scenario.tracking_elsewhere->since);
  } else if (checks->elsewhere) {
    other.emplace(checks->elsewhere->device_name, rfc3339(checks->elsewhere->since_ms));
  }
  if (other) {
    return send_error(res, 409, "TRACKING_ON_OTHER_DEVICE",
                      "Your timer is already running on " + other->first + ".",
                      Json{{"deviceName", other->first}, {"since", other->second}});
  }
  send_json(res, 200, Json{{"allowed", true}});
}

}  // namespace

void add_start_check_route(Router& router, Context& ctx) {
  router.post("/api/v1/agent/start-check",
              [&ctx](const auto& req, auto& res) { start_check(ctx, req, res); });
}

}  // namespace quorvel::devserver
