#include "db/housekeeping.hpp"

#include "db/retention.hpp"
#include "db/screenshot_files.hpp"
#include "util/log.hpp"

namespace quorvel::db {

void housekeeping(LocalStore& store, const std::filesystem::path& screenshots_dir, std::int64_t now_s) {
  if (auto r = store.release_all_holds(); !r) {
    log::warn(log::db(), "could not release held intervals: {}", r.error().message);
  }
  if (auto r = store.prune_synced_intervals(now_s - kSyncedRetentionSeconds); !r) {
    log::warn(log::db(), "could not prune synced intervals: {}", r.error().message);
  }
  auto paths = store.purge_failed_screenshot_files(now_s);
  if (!paths) {
    log::warn(log::db(), "could not purge screenshot files of failed intervals: {}",
                   paths.error().message);
    return;
  }
  remove_screenshot_files(screenshots_dir, *paths);
}

}  // namespace quorvel::db
