#include "engine/sign_in/session_revalidation.hpp"

#include "credentials/credential_store.hpp"
#include "engine/account/account_records.hpp"
#include "engine/account/api_access.hpp"
#include "engine/policy/policy.hpp"
#include "engine/account/session_storage.hpp"
#include "util/log.hpp"

namespace quorvel::engine {
namespace {

void refresh_policy_after_revalidation(const std::shared_ptr<Engine>& engine) {
  if (auto fetched = fetch_policy(engine); !fetched) {
    log::info(log::engine(), "could not refresh the tracking policy yet: {}", fetched.error().message);
  }
}

}  // namespace

void revalidate_session(const std::shared_ptr<Engine>& engine) {
  std::optional<api::ApiClient> client;
  std::string user_id;
  {
    auto s = engine->lock();
    client = make_api_client(engine, *s);
    if (!client) return;
    user_id = s->session->user.id;
  }
  auto me = api::parse_answer<AuthUser>(client->send_with_refresh("GET", "/auth/me"), parse_me_response);
  if (me) {
    bool same_user = false;
    {
      auto s = engine->lock();
      // Someone who signed out or in meanwhile is not the user this answer describes.
      same_user = s->session && s->session->user.id == user_id;
      if (same_user) s->session->user = *me;
    }
    if (same_user) (void)persist_current_session(*engine, user_id);
  } else if (me.error().kind == api::ApiError::Kind::Unauthorized) {
    auto s = engine->lock();
    if (s->session && s->session->user.id == user_id) mark_auth_expired(*engine, *s);
    return;
  } else {
    log::info(log::engine(), "could not revalidate session yet: {}", me.error().text());
  }
  refresh_policy_after_revalidation(engine);
}

runtime::JobId start_account_refresh(const std::shared_ptr<Engine>& engine) {
  std::weak_ptr<Engine> weak = engine;
  runtime::Job job;
  job.name = "account-refresh";
  job.first_delay = 0;
  job.run = [weak](runtime::Millis) -> std::optional<runtime::Millis> {
    if (auto e = weak.lock()) revalidate_session(e);
    return std::nullopt;
  };
  return engine->scheduler().add(std::move(job));
}

}  // namespace quorvel::engine
