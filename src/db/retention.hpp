#pragma once
// What the queue lets go of over time: holds a crash left behind, accepted
// intervals after 14 days, the image files of rejected intervals after 7.
#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.hpp"

namespace quorvel::db {

inline constexpr std::int64_t kSyncedRetentionSeconds = 1'209'600;      // 14 days
inline constexpr std::int64_t kFailedFileRetentionSeconds = 604'800;    // 7 days

// Drops every pending idle decision; yields the intervals released.
StoreResult<int> release_all_holds(Connection& conn);

// Deletes accepted intervals with synced_at before `cutoff_s`, with their site
// and screenshot rows; yields the intervals deleted.
StoreResult<int> prune_synced_intervals(Connection& conn, std::int64_t cutoff_s);

// Marks the files of intervals rejected more than 7 days before `now_s` as
// deleted and yields their paths, for remove_screenshot_files once the lock
// is released. The rows stay: the user still sees those intervals as failed.
StoreResult<std::vector<std::string>> purge_failed_screenshot_files(Connection& conn,
                                                                    std::int64_t now_s);

}  // namespace quorvel::db
