#pragma once
// Registered devices and the device session handed to them.
#include <cstdint>
#include <optional>
#include <string>

#include "state/accounts.hpp"
#include "db/connection.hpp"
#include "state/sessions.hpp"
#include "util/json.hpp"

namespace quorvel::devserver {

// `DeviceRegistration` as the agent sends it.
struct DeviceRegistration {
  std::string device_id;
  std::string device_name;
  std::string platform;
  std::optional<std::string> os_version;
  std::string agent_version;
};

Json registration_json(const DeviceRegistration& reg);
DeviceRegistration registration_from_json(const Json& j);

// Registers the device for the employee (or refreshes the existing row of the
// same installation), opens a device session and answers `DeviceTokenResponse`.
db::StoreResult<Json> issue_device_session(db::Connection& conn, const User& user, bool suspended,
                                           const DeviceRegistration& reg,
                                           const TokenLifetimes& lifetimes, std::int64_t now_ms);

// The name of a registered device of the employee, by the installation's identifier.
db::StoreResult<std::optional<std::string>> device_name(db::Connection& conn,
                                                        const std::string& user_id,
                                                        const std::string& device_id);

struct DeviceRow {
  std::string device_id;
  std::string name;
};
db::StoreResult<std::optional<DeviceRow>> device_by_row_id(db::Connection& conn,
                                                           const std::string& row_id);

}  // namespace quorvel::devserver
