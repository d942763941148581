#pragma once
// Statements of the upload loop over the queue's rows. Each runs on a
// connection the caller holds under the store lock; the ones that change
// one row's state in several statements do so in one transaction.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/interval_rows.hpp"
#include "db/screenshot_rows.hpp"

namespace quorvel::db {

// Intervals whose last attempt failed for lack of network are due at once
// (the server is reachable again, or the user asked to sync now).
StoreResult<int> make_network_failures_due(Connection& conn);

// The employee's closed intervals that are due, not held, and ended at least
// `settle_s` seconds before `now_s`; oldest first, at most `limit`.
StoreResult<std::vector<IntervalRow>> pending_intervals(Connection& conn, const std::string& employee_id,
                                                            std::int64_t now_s, std::int64_t settle_s,
                                                            std::int64_t limit);

// In capture order, then by monitor.
StoreResult<std::vector<ScreenshotRow>> interval_screenshots(Connection& conn, const std::string& interval_id);
// For a screenshot whose file has gone.
StoreResult<int> drop_screenshot(Connection& conn, const std::string& screenshot_id);
StoreResult<int> mark_screenshot_uploaded(Connection& conn, const std::string& screenshot_id,
                                          const std::string& object_key, std::int64_t now_s);
// The server says it lacks the object: send it again next time.
StoreResult<int> mark_screenshot_for_reupload(Connection& conn, const std::string& screenshot_id);

// The interval's stored sites list, or nullopt when it has no sites row.
StoreResult<std::optional<std::string>> interval_sites_json(Connection& conn, const std::string& interval_id);
// Screenshot id to perceptual hash, for the screenshots that have one.
StoreResult<std::map<std::string, std::string>> screenshot_hashes(Connection& conn, const std::string& interval_id);

// The server has the interval: marks it synced, forgets screenshots that never
// went up and marks the others' files deleted. Yields the files to remove once
// the store lock is released.
StoreResult<std::vector<std::string>> mark_interval_accepted(Connection& conn, const std::string& interval_id,
                                                             std::int64_t now_s);

// When the next attempt is due, given the attempts made before this failure.
using NextAttempt = std::function<std::int64_t(std::int64_t attempts_before)>;

StoreResult<Unit> record_interval_retry(Connection& conn, const std::string& interval_id, const std::string& error,
                                        const NextAttempt& next_attempt_at);
StoreResult<int> record_interval_failed(Connection& conn, const std::string& interval_id, const std::string& error,
                                        std::int64_t now_s);

struct PendingNote {
  std::string note_id;
  std::string employee_id;
  std::string organization_id;
  std::optional<std::string> project_id;
  std::optional<std::string> task_id;
  std::int64_t started_at = 0;  // ms
  std::int64_t ended_at = 0;    // ms
  std::string body;
  std::int64_t revision = 1;
};

StoreResult<std::vector<PendingNote>> pending_notes(Connection& conn, const std::string& employee_id,
                                                    std::int64_t now_s, std::int64_t limit);
// Only the revision that was sent: an edit made meanwhile stays pending.
StoreResult<int> mark_note_accepted(Connection& conn, const std::string& note_id, std::int64_t revision);
StoreResult<Unit> record_note_retry(Connection& conn, const std::string& note_id, const std::string& error,
                                    const NextAttempt& next_attempt_at, bool failed);

// The employee's failed intervals become pending again with a fresh count.
StoreResult<int> retry_failed_intervals(Connection& conn, const std::string& employee_id);
// The employee's failed intervals go with their sites and screenshot rows.
// Yields their files to remove once the store lock is released.
StoreResult<std::vector<std::string>> discard_failed_intervals(Connection& conn, const std::string& employee_id);

}  // namespace quorvel::db
