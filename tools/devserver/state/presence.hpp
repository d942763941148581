#pragma once
// Which devices of an employee are tracking right now, as their heartbeats
// tell. A device counts as tracking while its last heartbeat said so and is
// recent enough.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"

namespace quorvel::devserver {

// Two and a half heartbeat periods: one lost heartbeat does not end a run.
inline constexpr std::int64_t kPresenceFreshMs = 150'000;

struct OtherDevice {
  std::string device_name;
  std::int64_t since_ms = 0;
};

db::StoreResult<Unit> record_presence(db::Connection& conn, const std::string& user_id,
                                      const std::string& device_key, const std::string& device_name,
                                      bool tracking, std::int64_t now_ms);

// The most recently seen other device of the employee that is tracking.
db::StoreResult<std::optional<OtherDevice>> tracking_elsewhere(db::Connection& conn,
                                                               const std::string& user_id,
                                                               const std::string& device_key,
                                                               std::int64_t now_ms);

}  // namespace quorvel::devserver
