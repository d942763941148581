#include "http_exchange.hpp"

#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "state/version_compare.hpp"

namespace quorvel::devserver {
namespace {

std::string artifact_name(const Release& r) { return "quorvel-" + r.version + ".AppImage"; }

void check(Context& ctx, const Request& req, Response& res) {
  const std::string target = req.match(1);
  const std::string arch = req.match(2);
  const std::string current = req.match(3);
  const Scenario s = ctx.scenario.get();
  const bool offered = s.release && is_newer_version(s.release->version, current) &&
                       (!s.release->target || *s.release->target == target) &&
                       (!s.release->arch || *s.release->arch == arch);
  if (!offered) {
    res.set_status(204);
    return;
  }
  const Release& r = *s.release;
  Json out;
  out["version"] = r.version;
  out["notes"] = r.notes;
  out["pub_date"] = r.pub_date;
  out["url"] = r.url ? *r.url : ctx.base_url + "/downloads/" + artifact_name(r);
  out["signature"] = r.signature;
  res.set_status(200);
  res.set_content(out.dump(), "application/json");
}

void download(Context& ctx, const Request& req, Response& res) {
  const Scenario s = ctx.scenario.get();
  if (!s.release || !s.release_artifact || req.match(1) != artifact_name(*s.release)) {
    res.set_status(404);
    res.set_content("not found\n", "text/plain");
    return;
  }
  res.set_status(200);
  res.set_content(*s.release_artifact, "application/octet-stream");
}

}  // namespace

void add_update_routes(Router& router, Context& ctx) {
  router.get(R"(/api/v1/agent/updates/([^/]+)/([^/]+)/([^/]+))",
             [&ctx](const auto& req, auto& res) { check(ctx, req, res); });
  router.get(R"(/downloads/([^/]+))",
             [&ctx](const auto& req, auto& res) { download(ctx, req, res); });
}

}  // namespace quorvel::devserver
