// The test admin API under /__admin/, registered only with --admin. It sets
// scenarios, injects faults, decides user codes and shows what arrived.
#include "http_exchange.hpp"

#include "state/accounts.hpp"
#include "state/device_codes.hpp"
#include "state/faults.hpp"
#include "http/http_util.hpp"
#include "state/object_storage.hpp"
#include "state/policy_store.hpp"
#include "state/request_journal.hpp"
#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "server_clock.hpp"
#include "server_log.hpp"
#include "state/sessions.hpp"
#include "state/store.hpp"

namespace quorvel::devserver {
namespace {

void bad_request(Response& res, const std::string& message) {
  send_error(res, 400, "BAD_ADMIN_REQUEST", message);
}

std::optional<Json> admin_body(const Request& req, Response& res) {
  Json body = req.body().empty() ? Json::object() : Json::parse(req.body(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    bad_request(res, "The body must be a JSON object.");
    return std::nullopt;
  }
  return body;
}

// "1" -> "2"; anything that is not a plain number gets ".1" appended.
std::string next_version(const std::string& v) {
  if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() < 18) {
    return std::to_string(std::stoll(v) + 1);
  }
  return v + ".1";
}

// The policy members of a scenario body; they live with the organisations' data.
struct PolicyPatch {
  std::optional<Json> policy;
  std::optional<std::string> version;
  std::optional<bool> requires_ack;
  std::optional<std::optional<std::string>> min_agent_version;
  bool any() const { return policy || version || requires_ack || min_agent_version; }
};

Result<PolicyPatch, std::string> take_policy_patch(Json& body) {
  PolicyPatch p;
  if (body.contains("policy")) {
    // Kept exactly as given, invalid members included: tests use this to see
    // how the agent copes with a policy it must refuse.
    if (!body["policy"].is_object()) return Err{std::string("policy must be an object")};
    p.policy = body["policy"];
    body.erase("policy");
  }
  if (body.contains("policyVersion")) {
    if (!body["policyVersion"].is_string())
      return Err{std::string("policyVersion must be a string")};
    p.version = body["policyVersion"].get<std::string>();
    body.erase("policyVersion");
  }
  if (body.contains("requireAcknowledgement")) {
    if (!body["requireAcknowledgement"].is_boolean()) {
      return Err{std::string("requireAcknowledgement must be true or false")};
    }
    p.requires_ack = body["requireAcknowledgement"].get<bool>();
    body.erase("requireAcknowledgement");
  }
  if (body.contains("minAgentVersion")) {
    const Json& v = body["minAgentVersion"];
    if (!v.is_null() && !v.is_string())
      return Err{std::string("minAgentVersion must be a string or null")};
    p.min_agent_version = v.is_null() ? std::optional<std::string>{} : v.get<std::string>();
    body.erase("minAgentVersion");
  }
  return p;
}

db::StoreResult<Unit> apply_policy_patch(db::Connection& conn, const PolicyPatch& patch) {
  auto orgs = conn.query("SELECT id FROM organizations ORDER BY id");
  if (!orgs) return Err{std::move(orgs).error()};
  for (const auto& row : *orgs) {
    const std::string org = row.text_at(0).value_or("");
    auto current = load_policy(conn, org);
    if (!current) return Err{std::move(current).error()};
    OrgPolicy p = current->value_or(OrgPolicy{"0", default_agent_policy(), false, std::nullopt});
    if (patch.policy) p.policy = *patch.policy;
    if (patch.version) {
      p.version = *patch.version;
    } else if (patch.policy) {
      p.version = next_version(p.version);
    }
    if (patch.requires_ack) p.requires_ack = *patch.requires_ack;
    if (patch.min_agent_version) p.min_agent_version = *patch.min_agent_version;
    auto saved = save_policy(conn, org, p);
    if (!saved) return saved;
  }
  return ok_unit;
}

db::StoreResult<Json> policy_view(db::Connection& conn) {
  auto row = conn.query_row("SELECT id FROM organizations ORDER BY id LIMIT 1");
  if (!row) return Err{std::move(row).error()};
  if (!*row) return Json();
  auto p = load_policy(conn, (*row)->text_at(0).value_or(""));
  if (!p) return Err{std::move(p).error()};
  if (!*p) return Json();
  Json j;
  j["policyVersion"] = (*p)->version;
  j["policy"] = (*p)->policy;
  j["requireAcknowledgement"] = (*p)->requires_ack;
  j["minAgentVersion"] = (*p)->min_agent_version ? Json(*(*p)->min_agent_version) : Json();
  return j;
}

void get_scenario(Context& ctx, Response& res) {
  auto policy = ctx.store.with([](db::Connection& conn) { return policy_view(conn); });
  if (!policy) return send_store_error(res, policy.error());
  Json out = scenario_json(ctx.scenario.get());
  out["organizationPolicy"] = *policy;
  send_json(res, 200, out);
}

void set_scenario(Context& ctx, const Request& req, Response& res) {
  auto body = admin_body(req, res);
  if (!body) return;
  auto policy = take_policy_patch(*body);
  if (!policy) return bad_request(res, policy.error());
  // Checked on a copy first, so a bad member changes nothing at all.
  Scenario probe = ctx.scenario.get();
  if (auto checked = apply_scenario_patch(probe, *body); !checked) {
    return bad_request(res, checked.error());
  }
  if (policy->any()) {
    auto saved =
        ctx.store.with([&](db::Connection& conn) { return apply_policy_patch(conn, *policy); });
    if (!saved) return send_store_error(res, saved.error());
  }
  auto applied = ctx.scenario.update([&](Scenario& s) { return apply_scenario_patch(s, *body); });
  if (!applied) return bad_request(res, applied.error());
  log::info(logger(), "scenario changed: {}", req.body());
  get_scenario(ctx, res);
}

void add_fault(Context& ctx, const Request& req, Response& res) {
  auto body = admin_body(req, res);
  if (!body) return;
  auto rule = fault_from_json(*body);
  if (!rule) return bad_request(res, rule.error());
  ctx.faults.add(*rule);
  send_json(res, 201, fault_json(*rule));
}

void add_random_fault(Context& ctx, const Request& req, Response& res) {
  auto body = admin_body(req, res);
  if (!body) return;
  auto rule = random_fault_from_json(*body);
  if (!rule) return bad_request(res, rule.error());
  const Json shown = random_fault_json(*rule);
  ctx.faults.random().add(std::move(rule).value());
  send_json(res, 201, shown);
}

void decide(Context& ctx, const Request& req, Response& res, Decision decision) {
  auto body = admin_body(req, res);
  if (!body) return;
  if (!body->contains("userCode") || !(*body)["userCode"].is_string()) {
    return bad_request(res, "userCode must be a string");
  }
  const std::string code = (*body)["userCode"];
  std::optional<std::string> email;
  if (body->contains("email")) {
    if (!(*body)["email"].is_string()) return bad_request(res, "email must be a string");
    email = (*body)["email"].get<std::string>();
  }
  struct Outcome {
    bool user_found = false;
    DecisionResult result = DecisionResult::Unknown;
  };
  auto outcome = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Outcome> {
    Outcome o;
    std::string user_id;
    if (email) {
      auto user = find_user_by_email(conn, *email);
      if (!user) return Err{std::move(user).error()};
      if (!*user) return o;
      user_id = (*user)->id;
    } else {
      // Without an e-mail the first employee decides: the demo has only one.
      auto row = conn.query_row("SELECT id FROM users ORDER BY rowid LIMIT 1");
      if (!row) return Err{std::move(row).error()};
      if (!*row) return o;
      user_id = (*row)->text_at(0).value_or("");
    }
    o.user_found = true;
    auto result = decide_user_code(conn, code, decision, user_id, now_ms());
    if (!result) return Err{std::move(result).error()};
    o.result = *result;
    return o;
  });
  if (!outcome) return send_store_error(res, outcome.error());
  if (!outcome->user_found) return send_error(res, 404, "USER_NOT_FOUND", "No such employee.");
  switch (outcome->result) {
    case DecisionResult::Unknown:
      return send_error(res, 404, "USER_CODE_NOT_FOUND", "No such user code.");
    case DecisionResult::Expired:
      return send_error(res, 410, "USER_CODE_EXPIRED", "The user code has expired.");
    case DecisionResult::AlreadyDecided:
      return send_error(res, 409, "USER_CODE_DECIDED", "The user code was already decided.");
    case DecisionResult::Done:
      break;
  }
  send_json(
      res, 200,
      Json{{"userCode", code}, {"status", decision == Decision::Approve ? "APPROVED" : "DENIED"}});
}

void create_employee(Context& ctx, const Request& req, Response& res) {
  auto body = admin_body(req, res);
  if (!body) return;
  for (const char* name : {"email", "password"}) {
    if (!body->contains(name) || !(*body)[name].is_string() ||
        (*body)[name].get<std::string>().empty()) {
      return bad_request(res, std::string(name) + " must be a non-empty string");
    }
  }
  NewUser n;
  n.email = (*body)["email"];
  n.password = (*body)["password"];
  n.name = body->value("name", n.email);
  n.timezone = body->value("timezone", n.timezone);
  auto created = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<std::optional<User>> {
    auto org = conn.query_row("SELECT id FROM organizations ORDER BY id LIMIT 1");
    if (!org) return Err{std::move(org).error()};
    if (!*org) return std::optional<User>{};
    n.organization_id = (*org)->text_at(0).value_or("");
    auto user = create_user(conn, n);
    if (!user) return Err{std::move(user).error()};
    return std::optional<User>{*user};
  });
  if (!created) return bad_request(res, created.error().message);
  if (!*created) return bad_request(res, "There is no organisation yet; start with --seed demo.");
  send_json(res, 201, auth_user_json(**created, false));
}

void delete_note(Context& ctx, const Request& req, Response& res) {
  const std::string id = req.match(1);
  auto done = ctx.store.with([&](db::Connection& conn) {
    return conn.execute(
        "INSERT INTO notes (id, user_id, body_json, deleted, updated_at_ms) "
        "VALUES (?1, NULL, NULL, 1, ?2) ON CONFLICT(id) DO UPDATE SET deleted = 1",
        id, now_ms());
  });
  if (!done) return send_store_error(res, done.error());
  send_json(res, 200, Json{{"noteId", id}, {"deleted", true}});
}

// Stored records of one table, their JSON bodies parsed.
void list_bodies(Context& ctx, Response& res, const char* sql, const char* member) {
  auto rows = ctx.store.with([&](db::Connection& conn) { return conn.query(sql); });
  if (!rows) return send_store_error(res, rows.error());
  Json out = Json::array();
  for (const auto& r : *rows) {
    Json e;
    e["id"] = r.text_at(0).value_or("");
    e["deleted"] = r.int64_at(2) != 0;
    const auto text = r.text_at(1);
    e["body"] = text ? Json::parse(*text, nullptr, false) : Json();
    out.push_back(std::move(e));
  }
  send_json(res, 200, Json{{member, out}});
}

void set_release(Context& ctx, const Request& req, Response& res) {
  auto body = admin_body(req, res);
  if (!body) return;
  auto release = release_from_json(*body);
  if (!release) return bad_request(res, release.error());
  ctx.scenario.update([&](Scenario& s) { s.release = *release; });
  send_json(res, 200, release_admin_json(*release));
}

}  // namespace

void add_admin_routes(Router& router, Context& ctx) {
  const auto no = Observed::No;
  router.get(
      "/__admin/scenario", [&ctx](const auto&, auto& res) { get_scenario(ctx, res); }, no);
  router.post(
      "/__admin/scenario", [&ctx](const auto& req, auto& res) { set_scenario(ctx, req, res); }, no);
  router.post(
      "/__admin/reset",
      [&ctx](const auto&, auto& res) {
        ctx.scenario.update([](Scenario& s) { s = Scenario{}; });
        ctx.faults.clear();
        ctx.journal.clear();
        send_json(res, 200, Json{{"reset", true}});
      },
      no);

  router.get(
      "/__admin/faults",
      [&ctx](const auto&, auto& res) {
        send_json(res, 200, Json{{"faults", ctx.faults.list()}});
      },
      no);
  router.post(
      "/__admin/faults", [&ctx](const auto& req, auto& res) { add_fault(ctx, req, res); }, no);
  router.post(
      "/__admin/faults/random",
      [&ctx](const auto& req, auto& res) { add_random_fault(ctx, req, res); }, no);
  router.get(
      "/__admin/faults/random",
      [&ctx](const auto&, auto& res) {
        send_json(res, 200, Json{{"rules", ctx.faults.random().list()}});
      },
      no);
  router.post(
      "/__admin/faults/release",
      [&ctx](const auto&, auto& res) {
        ctx.faults.release();
        res.set_status(204);
      },
      no);
  router.del(
      "/__admin/faults",
      [&ctx](const auto&, auto& res) {
        ctx.faults.clear();
        res.set_status(204);
      },
      no);

  router.get(
      "/__admin/requests",
      [&ctx](const auto&, auto& res) {
        send_json(res, 200, Json{{"requests", ctx.journal.list()}});
      },
      no);
  router.del(
      "/__admin/requests",
      [&ctx](const auto&, auto& res) {
        ctx.journal.clear();
        res.set_status(204);
      },
      no);

  router.post(
      "/__admin/tokens/expire",
      [&ctx](const auto&, auto& res) {
        auto n = ctx.store.with(
            [](db::Connection& conn) { return expire_all_access_tokens(conn, now_ms()); });
        if (!n) return send_store_error(res, n.error());
        send_json(res, 200, Json{{"expired", *n}});
      },
      no);

  router.post(
      "/__admin/device-codes/approve",
      [&ctx](const auto& req, auto& res) { decide(ctx, req, res, Decision::Approve); }, no);
  router.post(
      "/__admin/device-codes/deny",
      [&ctx](const auto& req, auto& res) { decide(ctx, req, res, Decision::Deny); }, no);

  router.post(
      "/__admin/users", [&ctx](const auto& req, auto& res) { create_employee(ctx, req, res); }, no);
  router.post(R"(/__admin/notes/([^/]+)/delete)",
              [&ctx](const auto& req, auto& res) { delete_note(ctx, req, res); }, no);

  router.get(
      "/__admin/intervals",
      [&ctx](const auto&, auto& res) {
        list_bodies(ctx, res,
                    "SELECT id, body_json, 0 FROM intervals ORDER BY received_at_ms, rowid",
                    "intervals");
      },
      no);
  router.get(
      "/__admin/notes",
      [&ctx](const auto&, auto& res) {
        list_bodies(ctx, res,
                    "SELECT id, body_json, deleted FROM notes ORDER BY updated_at_ms, rowid",
                    "notes");
      },
      no);
  router.get(
      "/__admin/objects",
      [&ctx](const auto&, auto& res) {
        auto list = ctx.objects.list();
        if (!list) return send_store_error(res, list.error());
        send_json(res, 200, Json{{"objects", *list}});
      },
      no);

  router.post(
      "/__admin/release", [&ctx](const auto& req, auto& res) { set_release(ctx, req, res); }, no);
  router.del(
      "/__admin/release",
      [&ctx](const auto&, auto& res) {
        ctx.scenario.update([](Scenario& s) {
          s.release.reset();
          s.release_artifact.reset();
        });
        res.set_status(204);
      },
      no);
  router.put(
      "/__admin/release/artifact",
      [&ctx](const auto& req, auto& res) {
        auto bytes = std::make_shared<const std::string>(req.body());
        ctx.scenario.update([&](Scenario& s) { s.release_artifact = bytes; });
        send_json(res, 200, Json{{"sizeBytes", req.body().size()}});
      },
      no);
}

}  // namespace quorvel::devserver
