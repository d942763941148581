#pragma once
// The server connection as the page sees it, and what the heartbeat reports.
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::engine {

struct SyncStatus {
  bool online = false;
  bool syncing = false;
  bool auth_expired = false;
  std::optional<std::int64_t> last_sync_at_ms;
  std::optional<std::string> last_error;
  std::int64_t clock_drift_seconds = 0;
  bool clock_drift_flagged = false;

  // All of it describes the signed-in employee's connection.
  void clear_on_sign_out() { *this = SyncStatus{}; }
};

struct TrackingElsewhere {
  std::string device_name;
  std::string since;  // RFC 3339
};

}  // namespace quorvel::engine
