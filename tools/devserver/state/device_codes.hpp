#pragma once
// The browser sign-in: a secret device code polled by the agent and a short
// user code that the employee confirms or declines on the approval page.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "state/devices.hpp"

namespace quorvel::devserver {

struct NewDeviceCode {
  std::string device_code;
  std::string user_code;  // "XXXX-XXXX"
};

db::StoreResult<NewDeviceCode> create_device_code(db::Connection& conn,
                                                  const DeviceRegistration& reg,
                                                  std::int64_t expires_in_s,
                                                  std::int64_t interval_s, std::int64_t now_ms);

enum class PollState { Unknown, Pending, SlowDown, Denied, Expired, Used, Approved };

struct PollResult {
  PollState state = PollState::Unknown;
  std::string user_id;              // Approved: who approved
  DeviceRegistration registration;  // Approved: what the agent registered
  std::int64_t interval_s = 0;      // the polling interval from now on
};

// One poll of the token endpoint. A poll sooner than the interval answers
// SlowDown and lengthens the interval by 5 s; an approved code is used up by
// the poll that collects it.
db::StoreResult<PollResult> poll_device_code(db::Connection& conn, const std::string& device_code,
                                             std::int64_t now_ms);

enum class Decision { Approve, Deny };
enum class DecisionResult { Done, Unknown, Expired, AlreadyDecided };

// Normalises the typed code (case, spaces, the hyphen) before looking it up.
db::StoreResult<DecisionResult> decide_user_code(db::Connection& conn, const std::string& user_code,
                                                 Decision decision, const std::string& user_id,
                                                 std::int64_t now_ms);

// "abcd efgh" and "ABCD-EFGH" both become "ABCD-EFGH"; nullopt for anything
// that cannot be a user code.
std::optional<std::string> normalize_user_code(const std::string& typed);

}  // namespace quorvel::devserver
