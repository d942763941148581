#include "sync/heartbeat_loop.hpp"

#include "api/telemetry_answers.hpp"
#include "db/local_store.hpp"
#include "db/upload_queue.hpp"
#include "engine/account/api_access.hpp"
#include "engine/policy/policy.hpp"
#include "engine/limits/server_limit.hpp"
#include "sync/heartbeat_report.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace quorvel::sync {
namespace {

constexpr runtime::Millis kPeriodMs = 60'000;

bool says_suspended(const api::ApiError& e) {
  return e.is_server(403) && util::ascii_lower(e.message).find("suspend") != std::string::npos;
}

bool same_user(const engine::EngineState& s, const std::string& user_id) {
  return s.session && s.session->user.id == user_id;
}

void emit_snapshot(engine::Engine& engine, engine::EngineState& s) { engine.emit("quorvel://tick", engine.snapshot(s)); }

// The policy is asked for again when the server expects another version or
// acknowledgement than the agent has, or has never said whether it has one.
bool policy_is_stale(const engine::PolicyState& p, const api::HeartbeatResponse& a) {
  if (a.policy_version && p.policy_version != a.policy_version) return true;
  if (a.requires_acknowledgement && *a.requires_acknowledgement != p.requires_acknowledgement) return true;
  return !p.server_supported.has_value();
}

void take_answer(const std::shared_ptr<engine::Engine>& engine, const std::string& user_id,
                 const api::HeartbeatResponse& a) {
  bool was_offline = false;
  bool fetch = false;
  {
    auto s = engine->lock();
    if (!same_user(*s, user_id)) return;
    was_offline = !s->sync.online;
    s->sync.online = true;
    s->sync.clock_drift_seconds = a.clock_drift_seconds;
    s->sync.clock_drift_flagged = a.clock_drift_flagged;
    if (a.tracking_elsewhere) {
      s->tracking_elsewhere = engine::TrackingElsewhere{a.tracking_elsewhere->device_name, a.tracking_elsewhere->since};
    } else {
      s->tracking_elsewhere.reset();
    }
    if (a.budget_stop) {
      s->limits.budget_stop = engine::BudgetStop{a.budget_stop->project_id};
    } else {
      s->limits.budget_stop.reset();
    }
    const std::int64_t now = util::floor_div(engine->host().wall_ms(), 1000);
    const std::int64_t open = s->tracking ? now - s->tracking->segment_start : 0;
    engine::store_server_limit(s->limits, a, now, open);
    s->account_suspended.reset();
    fetch = policy_is_stale(s->policy, a);
  }
  if (fetch) {
    if (auto fetched = engine::fetch_policy(engine); !fetched) {
      log::info(log::engine(), "policy refresh after heartbeat failed: {}", fetched.error().message);
    }
  }
  if (was_offline) {
    (void)engine->store().with_lock([](db::Connection& c) { return db::make_network_failures_due(c); });
    engine->nudge_upload();
  }
}

void take_failure(const std::shared_ptr<engine::Engine>& engine, const std::string& user_id, const api::ApiError& e) {
  if (e.kind == api::ApiError::Kind::Unauthorized) {
    engine::mark_auth_expired(*engine);
    return;
  }
  if (e.kind == api::ApiError::Kind::Network) {
    auto s = engine->lock();
    if (!same_user(*s, user_id)) return;
    s->sync.online = false;
    emit_snapshot(*engine, *s);
    return;
  }
  if (says_suspended(e)) {
    log::warn(log::engine(), "account suspended; the timer stops at the end of the segment");
    auto s = engine->lock();
    if (!same_user(*s, user_id)) return;
    s->account_suspended = e.text();
    emit_snapshot(*engine, *s);
    return;
  }
  log::warn(log::engine(), "heartbeat rejected: {}", e.text());
}

}  // namespace

void send_heartbeat(const std::shared_ptr<engine::Engine>& engine) {
  std::optional<api::ApiClient> client;
  HeartbeatDraft draft;
  {
    auto s = engine->lock();
    client = engine::make_api_client(engine, *s);
    if (!client) return;
    draft = draft_heartbeat(*s, engine->device_id());
  }
  if (draft.sample) {
    engine::ForegroundSample sample;
    const auto failed =
        engine->scheduler().run_blocking([&] { sample = engine->host().sample_foreground(*draft.sample); });
    if (!failed) add_foreground(draft.report, *draft.sample, sample);
  }
  const Json body = api::heartbeat_body(draft.report, engine->host().wall_ms());
  auto answer = api::parse_answer<api::HeartbeatResponse>(
      client->send_with_refresh("POST", "/telemetry/heartbeat", body), api::parse_heartbeat_response);
  if (answer) {
    take_answer(engine, draft.user_id, *answer);
  } else {
    take_failure(engine, draft.user_id, answer.error());
  }
}

runtime::JobId start_heartbeat_loop(const std::shared_ptr<engine::Engine>& engine) {
  std::weak_ptr<engine::Engine> weak = engine;
  runtime::Job job;
  job.name = "heartbeat";
  job.first_delay = 0;
  job.wake = engine->heartbeat_nudge();
  job.wake_delay = 0;
  job.run = [weak](runtime::Millis) -> std::optional<runtime::Millis> {
    auto e = weak.lock();
    if (!e) return std::nullopt;
    send_heartbeat(e);
    return kPeriodMs;
  };
  return engine->scheduler().add(std::move(job));
}

}  // namespace quorvel::sync
