#include "sync/sync_operations.hpp"

#include <optional>
#include <string>

#include "db/local_store.hpp"
#include "db/screenshot_files.hpp"
#include "db/upload_queue.hpp"
#include "sync/sync_pass.hpp"

namespace quorvel::sync {
namespace {

Json fresh_snapshot(engine::Engine& engine) {
  auto s = engine.lock();
  engine.refresh_figures(*s);
  return engine.snapshot(*s);
}

Status<db::StoreError> discard_failed(engine::Engine& engine, const std::string& employee_id) {
  auto paths = engine.store().with_lock(
      [&](db::Connection& c) { return db::discard_failed_intervals(c, employee_id); });
  if (!paths) return Err{std::move(paths).error()};
  db::remove_screenshot_files(engine.screenshots_dir(), *paths);
  return ok_unit;
}

}  // namespace

Result<Json, engine::CommandError> sync_now(const std::shared_ptr<engine::Engine>& engine) {
  // Only a hint: the pass below runs whether or not it could be written.
  (void)engine->store().with_lock([](db::Connection& c) { return db::make_network_failures_due(c); });
  engine->nudge_heartbeat();
  engine->nudge_upload();
  sync_pass(engine);
  auto s = engine->lock();
  return engine->snapshot(*s);
}

Result<Json, engine::CommandError> resolve_failed(const std::shared_ptr<engine::Engine>& engine, bool retry) {
  std::optional<std::string> employee_id;
  {
    auto s = engine->lock();
    if (!s->session) return engine->snapshot(*s);
    employee_id = s->session->user.id;
  }
  if (retry) {
    auto done = engine->store().with_lock(
        [&](db::Connection& c) { return db::retry_failed_intervals(c, *employee_id); });
    if (!done) return Err{engine::local_db_error(done.error().message)};
    engine->nudge_upload();
  } else if (auto done = discard_failed(*engine, *employee_id); !done) {
    return Err{engine::local_db_error(done.error().message)};
  }
  return fresh_snapshot(*engine);
}

}  // namespace quorvel::sync
