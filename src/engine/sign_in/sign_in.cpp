#include "engine/sign_in/sign_in.hpp"

#include "credentials/credential_store.hpp"
#include "db/local_store.hpp"
#include "engine/account/api_access.hpp"
#include "engine/policy/cached_policy.hpp"
#include "engine/policy/policy.hpp"
#include "engine/account/server_url.hpp"
#include "engine/account/session_storage.hpp"
#include "engine/timer/timer.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "engine/api_error_message.hpp"

namespace quorvel::engine {
namespace {

using engine::CommandError;

// Start at sign-in is switched on once per installation, by the first sign-in;
// whatever the user chose after that stands.
void enable_autostart_once(Engine& engine) {
  auto initialised = engine.store().kv_get("autostart_initialised");
  if (initialised && initialised->has_value()) return;
  if (auto enabled = engine.host().set_autostart(true); enabled) {
    log::info(log::engine(), "start at sign-in enabled");
  } else {
    log::warn(log::engine(), "could not enable start at sign-in: {}", enabled.error());
  }
  (void)engine.store().kv_set("autostart_initialised", "1");
}

// Everything that belonged to the signed-out session goes; the queue stays.
void clear_session_state(Engine& engine, EngineState& s) {
  s.clear_on_sign_out();
  // Signed out, this zeroes the queue counters and the last failure.
  engine.refresh_figures(s);
}

}  // namespace

Status<CommandError> stop_timer_for_sign_out(Engine& engine) {
  if (auto stopped = stop_tracking(engine); !stopped) return Err{std::move(stopped).error()};
  return ok_unit;
}

SignInOutcome activate_session(const std::shared_ptr<Engine>& engine, const Session& session) {
  {
    std::lock_guard writes(engine->session_write_mutex());
    if (auto saved = save_session(engine->store(), engine->credentials().keychain().get(), session); !saved) {
      return Err{engine::local_db_error(saved.error().message)};
    }
    auto s = engine->lock();
    s->policy = load_cached_policy(engine->store(), session.user.id);
    s->session = session;
    s->sync.auth_expired = false;
    s->sync.online = true;
    s->sync.last_error.reset();
    s->account_suspended.reset();
    s->device_link.reset();
    engine->refresh_figures(*s);
  }
  enable_autostart_once(*engine);
  if (auto fetched = fetch_policy(engine); !fetched) {
    log::info(log::engine(), "could not load the tracking policy at sign-in: {}", fetched.error().message);
  }
  engine->nudge_upload();
  engine->nudge_heartbeat();
  auto s = engine->lock();
  return engine->snapshot(*s);
}

SignInOutcome complete_device_sign_in(const std::shared_ptr<Engine>& engine, const std::string& api_base,
                                      const DeviceTokenResponse& device) {
  const auto backend = engine->credentials().store_refresh_token(device.user.id, device.refresh_token);
  log::info(log::engine(), "signed in with a device session ({})", credentials::to_string(backend));
  return activate_session(engine, Session{api_base, device.access_token, device.access_token_expires_at,
                                          device.user, device.device_row_id});
}

SignInOutcome login(const std::shared_ptr<Engine>& engine, const std::string& typed_api_base,
                    const std::string& email, const std::string& password) {
  auto base = check_server_url(typed_api_base);
  if (!base) return Err{std::move(base).error()};
  const api::ApiClient anonymous(*base, std::nullopt);
  const Json body = {{"email", std::string(util::trim_unicode(email))}, {"password", password}};
  auto auth = api::parse_answer<AuthResponse>(anonymous.send("POST", "/auth/login", body),
                                              parse_auth_response);
  if (!auth) return Err{api_error_to_command_error(auth.error())};

  const api::ApiClient with_password_token(*base, auth->token);
  auto device = api::parse_answer<DeviceTokenResponse>(
      with_password_token.send("POST", "/agent/devices/register", device_registration(*engine)),
      parse_device_token_response);
  if (device) return complete_device_sign_in(engine, *base, *device);
  if (!device.error().is_server(404)) return Err{api_error_to_command_error(device.error())};
  log::info(log::engine(), "server has no device sessions; keeping the password session");
  return activate_session(engine, Session{*base, auth->token, auth->expires_at, auth->user, std::nullopt});
}

SignInOutcome logout(const std::shared_ptr<Engine>& engine) {
  if (auto stopped = stop_timer_for_sign_out(*engine); !stopped) return Err{std::move(stopped).error()};

  std::optional<std::string> user_id;
  std::optional<api::ApiClient> client;
  {
    auto s = engine->lock();
    if (s->session) user_id = s->session->user.id;
    client = make_api_client(engine, *s);  // none once the session was rejected
  }
  if (client) {
    if (auto revoked = client->send_with_refresh("POST", "/auth/session/logout"); !revoked) {
      log::info(log::engine(), "could not revoke the tracker session on the server: {}", revoked.error().text());
    }
  }
  // Held until the session is cleared below, so no renewal writes it back.
  std::lock_guard writes(engine->session_write_mutex());
  if (user_id) engine->credentials().delete_refresh_token(*user_id);
  if (auto deleted = engine->store().kv_delete("session"); !deleted) {
    return Err{engine::local_db_error(deleted.error().message)};
  }
  // Only now: while the row exists its token must stay where the row says it is.
  if (user_id) forget_session_token(engine->credentials().keychain().get(), *user_id);

  auto s = engine->lock();
  if (s->idle) {
    // Time held for the unanswered idle question counts as kept.
    if (auto released = engine->store().release_all_holds(); !released) {
      return Err{engine::local_db_error(released.error().message)};
    }
    s->idle.reset();
    s->hold_pending = false;
  }
  clear_session_state(*engine, *s);
  return engine->snapshot(*s);
}

}  // namespace quorvel::engine
