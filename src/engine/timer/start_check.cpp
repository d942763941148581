#include "engine/timer/start_check.hpp"

#include <chrono>

#include "engine/account/api_access.hpp"
#include "util/log.hpp"

namespace quorvel::engine {
namespace {

constexpr std::chrono::milliseconds kStartCheckLimit{5000};

CommandError conflict_error(const api::ApiError& e) {
  if (e.code == "LIMIT_REACHED" || e.code == "BUDGET_EXHAUSTED") return {e.code, e.message, {}};
  if (e.details.device_name) {
    return {"TRACKING_ON_OTHER_DEVICE",
            "Your timer is already running on " + *e.details.device_name + ". Stop it there before starting here.",
            {}};
  }
  return {"TRACKING_ON_OTHER_DEVICE", e.message, {}};
}

}  // namespace

Status<CommandError> ask_start_check(const std::shared_ptr<Engine>& engine, const std::string& project_id) {
  std::optional<api::ApiClient> client;
  {
    auto s = engine->lock();
    client = make_api_client(engine, *s, kStartCheckLimit);
  }
  if (!client) return ok_unit;
  const Json body = {{"deviceId", engine->device_id()}, {"projectId", project_id}};
  auto answer = client->send_with_refresh("POST", "/agent/start-check", body);
  if (answer) return ok_unit;
  const api::ApiError& e = answer.error();
  if (e.is_server(409)) return Err{conflict_error(e)};
  if (e.kind == api::ApiError::Kind::Unauthorized) {
    mark_auth_expired(*engine);
    log::info(log::engine(), "start-check skipped: the server no longer accepts the session");
    return ok_unit;
  }
  log::info(log::engine(), "start-check skipped: {}", e.text());
  return ok_unit;
}

}  // namespace quorvel::engine
