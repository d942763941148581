#include "http_exchange.hpp"

#include "http/auth.hpp"
#include "http/body_reader.hpp"
#include "http/http_util.hpp"
#include "state/policy_store.hpp"
#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "server_clock.hpp"
#include "server_log.hpp"
#include "state/store.hpp"

namespace quorvel::devserver {
namespace {

struct PolicyView {
  std::optional<OrgPolicy> policy;
  std::optional<std::string> acked;
};

db::StoreResult<PolicyView> load_view(db::Connection& conn, const Caller& caller) {
  auto policy = load_policy(conn, caller.user.organization_id);
  if (!policy) return Err{std::move(policy).error()};
  auto acked = acknowledged_version(conn, caller.user.id);
  if (!acked) return Err{std::move(acked).error()};
  return PolicyView{*policy, *acked};
}

bool endpoint_missing(Context& ctx, Response& res) {
  if (ctx.scenario.get().policy_endpoint) return false;
  send_error(res, 404, "NOT_FOUND", "There is no such endpoint.");
  return true;
}

void get_config(Context& ctx, const Request& req, Response& res) {
  if (endpoint_missing(ctx, res)) return;
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  auto view = ctx.store.with([&](db::Connection& conn) { return load_view(conn, *caller); });
  if (!view) return send_store_error(res, view.error());
  if (!view->policy) {
    return send_error(res, 404, "POLICY_NOT_FOUND", "The organisation has no policy yet.");
  }
  send_json(res, 200, agent_config_response(*view->policy, view->acked, now_ms()));
}

void acknowledge(Context& ctx, const Request& req, Response& res) {
  if (endpoint_missing(ctx, res)) return;
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const std::string version = body.nonblank_text("policyVersion");
  body.nonblank_text("agentVersion");
  body.nonblank_text("platform");
  if (!body.ok()) return body.send(res);

  struct Outcome {
    PolicyView view;
    bool conflict = false;
  };
  auto outcome = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Outcome> {
    auto view = load_view(conn, *caller);
    if (!view) return Err{std::move(view).error()};
    Outcome o{*view, false};
    if (!o.view.policy || o.view.policy->version != version) {
      o.conflict = true;
      return o;
    }
    auto done = record_ack(conn, caller->user.id, version, now_ms());
    if (!done) return Err{std::move(done).error()};
    o.view.acked = version;
    return o;
  });
  if (!outcome) return send_store_error(res, outcome.error());
  if (outcome->conflict) {
    Json details;
    details["currentVersion"] = outcome->view.policy ? Json(outcome->view.policy->version) : Json();
    return send_error(res, 409, "POLICY_VERSION_CONFLICT",
                      "The policy has changed since it was shown. Review the current version.",
                      details);
  }
  log::info(logger(), "{} acknowledged policy {}", caller->user.email, version);
  send_json(res, 200, agent_config_response(*outcome->view.policy, outcome->view.acked, now_ms()));
}

}  // namespace

void add_config_routes(Router& router, Context& ctx) {
  router.get("/api/v1/agent/config",
             [&ctx](const auto& req, auto& res) { get_config(ctx, req, res); });
  router.post("/api/v1/agent/config/ack",
              [&ctx](const auto& req, auto& res) { acknowledge(ctx, req, res); });
}

}  // namespace quorvel::devserver
