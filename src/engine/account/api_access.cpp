#include "engine/account/api_access.hpp"

#include <algorithm>

#include "credentials/credential_store.hpp"
#include "db/local_store.hpp"
#include "engine/account/session_storage.hpp"
#include "util/log.hpp"

namespace quorvel::engine {

std::optional<api::ApiClient> make_api_client(const std::shared_ptr<Engine>& engine, const EngineState& s,
                                              std::optional<std::chrono::milliseconds> limit) {
  if (!s.session || s.sync.auth_expired) return std::nullopt;
  api::ApiClient::RefreshHook hook;
  if (s.session->device_row_id) {
    std::weak_ptr<Engine> weak = engine;
    hook = [weak](const std::string& rejected) { return refresh_session(weak, rejected); };
  }
  api::HttpSettings settings = api::default_http_settings();
  if (limit) {
    settings.overall_timeout = std::min(settings.overall_timeout, *limit);
    settings.connect_timeout = std::min(settings.connect_timeout, *limit);
  }
  return api::ApiClient(s.session->api_base, s.session->token, std::move(hook), settings);
}

bool persist_session(Engine& engine, const Session& session) {
  return save_session(engine.store(), engine.credentials().keychain().get(), session).ok();
}

bool persist_current_session(Engine& engine, const std::string& user_id) {
  std::lock_guard writes(engine.session_write_mutex());
  std::optional<Session> copy;
  {
    auto s = engine.lock();
    if (!s->session || s->session->user.id != user_id) return false;
    copy = s->session;
  }
  // Sign-in and sign-out take the same write lock, so the session copied
  // above is still the one signed in while it is written.
  return persist_session(engine, *copy);
}

Result<std::string, api::ApiError> refresh_session(const std::weak_ptr<Engine>& weak, const std::string& rejected) {
  auto engine = weak.lock();
  if (!engine) return Err{api::ApiError::unauthorized()};
  std::lock_guard renewal(engine->refresh_mutex());

  std::optional<Session> session;
  {
    auto s = engine->lock();
    session = s->session;
  }
  if (!session) return Err{api::ApiError::unauthorized()};
  if (session->token != rejected) return session->token;  // another renewal got there first

  const std::string user_id = session->user.id;
  const auto refresh_token = engine->credentials().read_refresh_token(user_id);
  if (!refresh_token) return Err{api::ApiError::unauthorized()};

  const api::ApiClient anonymous(session->api_base, std::nullopt);
  auto answer = anonymous.send("POST", "/auth/session/refresh", Json{{"refreshToken", *refresh_token}});
  if (!answer) {
    if (answer.error().is_server(401)) {
      log::warn(log::engine(), "tracker session ended ({}); sign in again to resume uploads", answer.error().text());
      return Err{api::ApiError::unauthorized()};
    }
    return Err{std::move(answer).error()};
  }
  const Json& body = answer.value();
  const auto access = body.is_object() ? body.find("accessToken") : body.end();
  const auto expires = body.is_object() ? body.find("accessTokenExpiresAt") : body.end();
  if (!body.is_object() || access == body.end() || !access->is_string() || expires == body.end() ||
      !expires->is_string()) {
    return Err{api::ApiError::bad_response("missing field `accessToken` or `accessTokenExpiresAt`")};
  }
  if (const auto rotated = body.find("refreshToken"); rotated != body.end() && !rotated->is_null()) {
    if (!rotated->is_string()) return Err{api::ApiError::bad_response("refreshToken: expected a string")};
    engine->credentials().store_refresh_token(user_id, rotated->get<std::string>());
  }
  const std::string new_token = access->get<std::string>();
  {
    auto s = engine->lock();
    if (s->session && s->session->user.id == user_id) {
      s->session->token = new_token;
      s->session->expires_at = expires->get<std::string>();
    }
  }
  (void)persist_current_session(*engine, user_id);
  return new_token;
}

void mark_auth_expired(Engine& engine, EngineState& s) {
  if (s.sync.auth_expired) return;
  s.sync.auth_expired = true;
  engine.emit("quorvel://auth-expired", nullptr);
}

void mark_auth_expired(Engine& engine) {
  auto s = engine.lock();
  mark_auth_expired(engine, *s);
}

}  // namespace quorvel::engine
