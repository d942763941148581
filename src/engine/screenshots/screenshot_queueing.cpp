#include "engine/screenshots/screenshot_queueing.hpp"

#include "capture/perceptual_hash.hpp"
#include "db/local_store.hpp"
#include "db/screenshot_files.hpp"
#include "db/screenshot_rows.hpp"
#include "util/log.hpp"
#include "util/uuid.hpp"

namespace quorvel::engine {
namespace {

enum class Queued { Yes, IntervalGone, Failed };

db::ScreenshotRow row_for(const CaptureRequest& request, const ShotContext& context, const CapturedShot& shot,
                          std::string id, std::string path) {
  db::ScreenshotRow r;
  r.screenshot_id = std::move(id);
  r.interval_id = request.interval_id;
  r.captured_at_ms = context.captured_at_ms;
  r.monitor_index = shot.monitor_index;
  r.file_path = std::move(path);
  r.width = shot.width;
  r.height = shot.height;
  r.file_size_bytes = static_cast<std::int64_t>(shot.webp.size());
  r.active_window_title = context.title;
  r.active_app_name = context.app;
  r.blurred = shot.blurred;
  return r;
}

Queued queue_row(const Engine& engine, const db::ScreenshotRow& row, std::uint64_t phash) {
  return engine.store().with_lock([&](db::Connection& conn) {
    auto takes = db::interval_takes_screenshots(conn, row.interval_id);
    if (!takes) {
      log::error(log::engine(), "could not queue screenshot: {}", takes.error().message);
      return Queued::Failed;
    }
    // Accepted by the server or discarded meanwhile: nowhere to put the shot.
    if (!*takes) return Queued::IntervalGone;
    if (auto r = db::insert_screenshot(conn, row); !r) {
      log::error(log::engine(), "could not queue screenshot: {}", r.error().message);
      return Queued::Failed;
    }
    if (auto h = db::set_screenshot_hash(conn, row.screenshot_id, capture::phash_text(phash)); !h) {
      log::warn(log::engine(), "could not store the screenshot hash: {}", h.error().message);
    }
    return Queued::Yes;
  });
}

}  // namespace

int queue_captured_shots(const Engine& engine, const CaptureRequest& request, const ShotContext& context,
                         const CaptureOutcome& outcome) {
  int stored = 0;
  for (const CapturedShot& shot : outcome.shots) {
    std::string id = util::new_uuid_v4();
    const std::filesystem::path path = engine.screenshots_dir() / request.interval_id / (id + ".webp");
    if (auto w = db::write_screenshot_file(path, shot.webp); !w) {
      log::error(log::engine(), "could not persist screenshot: {}", w.error());
      continue;
    }
    const db::ScreenshotRow row = row_for(request, context, shot, std::move(id), path.string());
    if (queue_row(engine, row, shot.phash) == Queued::Yes) {
      ++stored;
    } else {
      db::remove_screenshot_files(engine.screenshots_dir(), {row.file_path});
    }
  }
  return stored;
}

}  // namespace quorvel::engine
