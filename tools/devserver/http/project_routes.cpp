#include "http_exchange.hpp"

#include "http/auth.hpp"
#include "http/body_reader.hpp"
#include "http/http_util.hpp"
#include "state/projects.hpp"
#include "http/routes.hpp"
#include "server_clock.hpp"
#include "state/store.hpp"

namespace quorvel::devserver {
namespace {

constexpr std::size_t kMaxTaskName = 200;

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

// Reads a boolean-like query parameter; nullopt when it holds anything else.
std::optional<bool> flag_param(const Request& req, const char* name, bool fallback) {
  if (!req.has_param(name)) return fallback;
  const std::string v = req.param(name);
  if (v == "true") return true;
  if (v == "false") return false;
  return std::nullopt;
}

void list(Context& ctx, const Request& req, Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  ProjectFilter filter;
  if (req.has_param("scope")) {
    const std::string scope = req.param("scope");
    if (scope != "mine" && scope != "all") {
      return send_error(res, 400, "VALIDATION_ERROR", "scope must be mine or all.",
                        Json{{"field", "scope"}});
    }
    filter.mine = scope == "mine";
  }
  const auto trackable = flag_param(req, "trackable", false);
  if (!trackable) {
    return send_error(res, 400, "VALIDATION_ERROR", "trackable must be true or false.",
                      Json{{"field", "trackable"}});
  }
  filter.trackable = *trackable;
  auto projects = ctx.store.with([&](db::Connection& conn) {
    return list_projects(conn, caller->user.organization_id, caller->user.id, filter);
  });
  if (!projects) return send_store_error(res, projects.error());
  send_json(res, 200, Json{{"projects", *projects}});
}

void add_task(Context& ctx, const Request& req, Response& res) {
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  const std::string project_id = req.match(1);
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const std::string name = trim(body.text("name"));
  if (!body.ok()) return body.send(res);
  if (name.empty()) {
    return send_error(res, 422, "VALIDATION_ERROR", "Give the task a name.",
                      Json{{"field", "name"}});
  }
  if (name.size() > kMaxTaskName) {
    return send_error(res, 422, "VALIDATION_ERROR", "A task name can have at most 200 characters.",
                      Json{{"field", "name"}});
  }
  struct Outcome {
    std::optional<ProjectAccess> access;
    Json task;
  };
  auto outcome = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Outcome> {
    auto access = project_access(conn, caller->user.organization_id, project_id, caller->user.id);
    if (!access) return Err{std::move(access).error()};
    Outcome o{*access, nullptr};
    if (!o.access || !o.access->member || o.access->status != "ACTIVE") return o;
    auto task = create_task(conn, project_id, name, now_ms());
    if (!task) return Err{std::move(task).error()};
    o.task = *task;
    return o;
  });
  if (!outcome) return send_store_error(res, outcome.error());
  if (!outcome->access || !outcome->access->member) {
    return send_error(res, 404, "PROJECT_NOT_FOUND", "You are not a member of this project.");
  }
  if (outcome->access->status != "ACTIVE") {
    return send_error(res, 422, "PROJECT_NOT_TRACKABLE", "This project is closed for new tasks.");
  }
  send_json(res, 201, Json{{"task", outcome->task}});
}

}  // namespace

void add_project_routes(Router& router, Context& ctx) {
  router.get("/api/v1/projects", [&ctx](const auto& req, auto& res) { list(ctx, req, res); });
  router.post(R"(/api/v1/projects/([^/]+)/tasks)",
              [&ctx](const auto& req, auto& res) { add_task(ctx, req, res); });
}

}  // namespace quorvel::devserver
