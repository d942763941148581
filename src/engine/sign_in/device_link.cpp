#include "engine/sign_in/device_link.hpp"

#include <algorithm>

#include "api/api_client.hpp"
#include "engine/sign_in/device_link_records.hpp"
#include "engine/engine.hpp"
#include "engine/account/server_url.hpp"
#include "engine/sign_in/sign_in.hpp"
#include "util/log.hpp"
#include "util/rfc3339.hpp"
#include "engine/api_error_message.hpp"

namespace quorvel::engine {
namespace {

constexpr const char* kEvent = "quorvel://device-link";
constexpr runtime::Millis kSlowDownStepMs = 5000;
// Far beyond any real code's life; keeps the arithmetic in range.
constexpr std::int64_t kLongestSeconds = 100LL * 365 * 24 * 3600;

struct Flow {
  std::weak_ptr<Engine> engine;
  std::string device_code;
  std::string server_url;
  runtime::Millis interval_ms = 1000;
  std::int64_t deadline_ms = 0;  // on the host's monotonic clock
};

bool is_current(const EngineState& s, const std::string& device_code) {
  return s.device_link && s.device_link->device_code == device_code;
}

// Denied, expired or failed: shown, and told to the page, unless another flow
// has taken over meanwhile.
void finish(Engine& engine, const Flow& flow, DeviceLinkStatus status, std::string message) {
  auto s = engine.lock();
  if (!is_current(*s, flow.device_code)) return;
  s->device_link->status = status;
  s->device_link->message = std::move(message);
  engine.emit(kEvent, device_link_json(*s->device_link));
}

void complete(const std::shared_ptr<Engine>& engine, const Flow& flow, const DeviceTokenResponse& tokens) {
  auto signed_in = complete_device_sign_in(engine, flow.server_url, tokens);
  if (signed_in) {
    engine->emit(kEvent, Json{{"status", "SIGNED_IN"}});
    return;
  }
  log::error(log::engine(), "browser sign-in could not be completed: {}", signed_in.error().message);
  finish(*engine, flow, DeviceLinkStatus::Failed, signed_in.error().message);
}

// One wake-up of the poller; the delay to the next one, or none when it ends.
std::optional<runtime::Millis> poll_once(const std::shared_ptr<Engine>& engine, Flow& flow, runtime::Millis started) {
  {
    auto s = engine->lock();
    if (!is_current(*s, flow.device_code) || s->device_link->status != DeviceLinkStatus::Pending) {
      return std::nullopt;
    }
  }
  const api::ApiClient anonymous(flow.server_url, std::nullopt);
  const auto answer = api::parse_answer<DeviceTokenResponse>(
      anonymous.send("POST", "/agent/devices/token", Json{{"deviceCode", flow.device_code}}),
      parse_device_token_response);
  PollOutcome outcome = classify_poll(answer);
  if (outcome.kind == PollOutcome::Kind::Pending && engine->host().monotonic_ms() > flow.deadline_ms) {
    outcome.kind = PollOutcome::Kind::Expired;
  }
  switch (outcome.kind) {
    case PollOutcome::Kind::Pending:
      break;
    case PollOutcome::Kind::SlowDown:
      flow.interval_ms += kSlowDownStepMs;
      break;
    case PollOutcome::Kind::Approved:
      complete(engine, flow, *outcome.tokens);
      return std::nullopt;
    case PollOutcome::Kind::Denied:
      finish(*engine, flow, DeviceLinkStatus::Denied, "The sign-in was declined in the browser.");
      return std::nullopt;
    case PollOutcome::Kind::Expired:
      finish(*engine, flow, DeviceLinkStatus::Expired, "The code expired. Start the sign-in again.");
      return std::nullopt;
    case PollOutcome::Kind::Failed:
      finish(*engine, flow, DeviceLinkStatus::Failed, outcome.text);
      return std::nullopt;
  }
  // Polls start an interval apart, however long the answer took; the
  // scheduler counts the delay from the end of this run.
  return std::max<runtime::Millis>(flow.interval_ms - (engine->scheduler().now() - started), 0);
}

void start_poller(const std::shared_ptr<Engine>& engine, Flow flow) {
  auto shared = std::make_shared<Flow>(std::move(flow));
  runtime::Job job;
  job.name = "device-link";
  job.first_delay = shared->interval_ms;
  job.run = [shared](runtime::Millis started) -> std::optional<runtime::Millis> {
    auto engine = shared->engine.lock();
    if (!engine) return std::nullopt;
    return poll_once(engine, *shared, started);
  };
  engine->scheduler().add(std::move(job));
}

}  // namespace

Json device_link_json(const DeviceLink& d) {
  return Json{{"userCode", d.user_code},
              {"verificationUri", d.verification_uri},
              {"verificationUriComplete", d.verification_uri_complete},
              {"expiresAt", d.expires_at},
              {"status", to_string(d.status)},
              {"message", d.message ? Json(*d.message) : Json(nullptr)}};
}

Result<Json, engine::CommandError> start_device_link(const std::shared_ptr<Engine>& engine,
                                                       const std::string& typed_api_base) {
  auto base = check_server_url(typed_api_base);
  if (!base) return Err{std::move(base).error()};
  const api::ApiClient anonymous(*base, std::nullopt);
  auto codes = api::parse_answer<DeviceAuthorizeResponse>(
      anonymous.send("POST", "/agent/devices/authorize", device_registration(*engine)),
      parse_device_authorize_response);
  if (!codes) {
    if (codes.error().is_server(404)) {
      return Err{engine::CommandError{
          "BROWSER_SIGNIN_UNAVAILABLE",
          "This Quorvel server does not support browser sign-in yet. Sign in with your password.", {}}};
    }
    return Err{api_error_to_command_error(codes.error())};
  }

  const std::int64_t expires_ms = std::clamp(codes->expires_in, -kLongestSeconds, kLongestSeconds) * 1000;
  Flow flow{engine, codes->device_code, *base, 1000, engine->host().monotonic_ms() + expires_ms};
  if (codes->interval >= 2) flow.interval_ms = std::min(codes->interval, kLongestSeconds) * 1000;

  Json snapshot;
  {
    auto s = engine->lock();
    const std::int64_t now_ms = engine->host().wall_ms();
    // Replacing the state is what stops an earlier flow's poller.
    s->device_link = DeviceLink{codes->user_code,
                                codes->verification_uri,
                                codes->verification_uri_complete,
                                util::format_rfc3339_ms(now_ms + expires_ms, now_ms),
                                DeviceLinkStatus::Pending,
                                std::nullopt,
                                codes->device_code,
                                *base};
    snapshot = engine->snapshot(*s);
  }
  start_poller(engine, std::move(flow));
  return snapshot;
}

Json cancel_device_link(const std::shared_ptr<Engine>& engine) {
  auto s = engine->lock();
  s->device_link.reset();
  return engine->snapshot(*s);
}

}  // namespace quorvel::engine
