// Step 1 and step 5 of the tick: what is in front, sampled with the engine
// lock released, and counted into the open segment's application and site
// usage.
#include "apps/usage_accumulator.hpp"
#include "engine/tick/tick_steps.hpp"
#include "util/log.hpp"

namespace quorvel::engine {
namespace {

SamplerSettings sampler_settings(const AgentPolicy& p) {
  return {p.app_tracking, p.capture_window_titles, p.site_detail, p.private_apps};
}

std::optional<SamplerSettings> settings_if_sampling(Engine& engine) {
  auto s = engine.lock();
  if (!s->tracking || s->tracking->applied.policy.app_tracking == "OFF") return std::nullopt;
  return sampler_settings(s->tracking->applied.policy);
}

}  // namespace

std::optional<ForegroundSample> take_foreground_sample(Engine& engine) {
  const std::optional<SamplerSettings> settings = settings_if_sampling(engine);
  if (!settings) return std::nullopt;
  ForegroundSample sample;
  // The desktop may be slow to answer; commands get the lock meanwhile.
  const auto failure = engine.scheduler().run_blocking([&] { sample = engine.host().sample_foreground(*settings); });
  if (failure) {
    log::warn(log::engine(), "foreground sample failed: {}", *failure);
    return ForegroundSample{};  // nothing in front: the run in progress ends
  }
  return sample;
}

void record_foreground_sample(TickContext& ctx) {
  // The session may have changed while the lock was released.
  const AgentPolicy& policy = ctx.session.applied.policy;
  if (!ctx.foreground || policy.app_tracking == "OFF") return;
  const ForegroundSample& fg = *ctx.foreground;
  const bool keep_title = policy.capture_window_titles && !fg.is_private;
  apps::record_sample(ctx.session.app_usage, fg.app, keep_title ? fg.title : std::nullopt);
  // A tick without a site leaves the site run as it is: a site's sessions
  // count changes from another site, not returns from another application.
  if (policy.app_tracking == "APPS_AND_SITES" && fg.site) {
    apps::record_sample(ctx.session.site_usage, fg.site,
                        policy.capture_window_titles ? fg.page_title : std::nullopt);
  }
}

}  // namespace quorvel::engine
