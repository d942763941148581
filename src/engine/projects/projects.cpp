#include "engine/projects/projects.hpp"

#include "db/local_store.hpp"
#include "engine/account/account_errors.hpp"
#include "engine/account/api_access.hpp"
#include "engine/projects/project_records.hpp"
#include "util/text.hpp"
#include "engine/api_error_message.hpp"

namespace quorvel::engine {
namespace {

constexpr const char* kCacheKey = "projects_cache";

std::optional<api::ApiClient> client_for(const std::shared_ptr<Engine>& engine) {
  auto s = engine->lock();
  return make_api_client(engine, *s);
}

// The cached list when the server cannot be reached; without a usable copy
// the network failure stands.
Result<Json, engine::CommandError> offline_list(Engine& engine, const api::ApiError& network) {
  auto row = engine.store().kv_get(kCacheKey);
  if (!row) return Err{engine::local_db_error(row.error().message)};
  if (row->has_value()) {
    const Json j = Json::parse(**row, nullptr, /*allow_exceptions=*/false);
    if (!j.is_discarded()) {
      if (auto cached = parse_project_list(j)) return std::move(cached).value();
    }
  }
  return Err{api_error_to_command_error(network)};
}

}  // namespace

Result<Json, engine::CommandError> list_projects(const std::shared_ptr<Engine>& engine) {
  auto client = client_for(engine);
  if (!client) return Err{please_sign_in_again()};
  auto projects = api::parse_answer<Json>(client->send_with_refresh("GET", "/projects?scope=mine&trackable=true"),
                                          parse_projects_response);
  if (projects) {
    (void)engine->store().kv_set(kCacheKey, projects->dump());
    return std::move(projects).value();
  }
  if (projects.error().kind == api::ApiError::Kind::Network) return offline_list(*engine, projects.error());
  return Err{authenticated_call_failed(*engine, projects.error())};
}

Result<Json, engine::CommandError> create_task(const std::shared_ptr<Engine>& engine,
                                                 const std::string& project_id, const std::string& name) {
  const std::string trimmed(util::trim_unicode(name));
  if (trimmed.empty()) return Err{engine::CommandError{"VALIDATION_ERROR", "Give the task a name.", {}}};
  auto client = client_for(engine);
  if (!client) return Err{please_sign_in_again()};
  auto task = api::parse_answer<Json>(
      client->send_with_refresh("POST", task_creation_path(project_id), Json{{"name", trimmed}}),
      parse_task_response);
  if (!task) return Err{authenticated_call_failed(*engine, task.error())};
  return std::move(task).value();
}

Json last_selection(Engine& engine) {
  auto row = engine.store().kv_get("last_selection");
  if (!row || !row->has_value()) return nullptr;
  Json j = Json::parse(**row, nullptr, /*allow_exceptions=*/false);
  return j.is_discarded() ? Json(nullptr) : j;
}

}  // namespace quorvel::engine
