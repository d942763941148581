#include "state/devices.hpp"

#include "db/transaction.hpp"
#include "server_clock.hpp"
#include "util/uuid.hpp"

namespace quorvel::devserver {

Json registration_json(const DeviceRegistration& reg) {
  Json j;
  j["deviceId"] = reg.device_id;
  j["deviceName"] = reg.device_name;
  j["platform"] = reg.platform;
  if (reg.os_version) j["osVersion"] = *reg.os_version;
  j["agentVersion"] = reg.agent_version;
  return j;
}

DeviceRegistration registration_from_json(const Json& j) {
  DeviceRegistration reg;
  reg.device_id = j.value("deviceId", "");
  reg.device_name = j.value("deviceName", "");
  reg.platform = j.value("platform", "");
  if (j.contains("osVersion") && j["osVersion"].is_string()) reg.os_version = j["osVersion"];
  reg.agent_version = j.value("agentVersion", "");
  return reg;
}

db::StoreResult<Json> issue_device_session(db::Connection& conn, const User& user, bool suspended,
                                           const DeviceRegistration& reg,
                                           const TokenLifetimes& lifetimes, std::int64_t now_ms) {
  auto tx = db::begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  auto upsert = conn.execute(
      "INSERT INTO devices (id, user_id, device_id, name, platform, os_version, agent_version, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
      "ON CONFLICT(user_id, device_id) DO UPDATE SET name = excluded.name, "
      "platform = excluded.platform, os_version = excluded.os_version, "
      "agent_version = excluded.agent_version",
      util::new_uuid_v4(), user.id, reg.device_id, reg.device_name, reg.platform, reg.os_version,
      reg.agent_version, now_ms);
  if (!upsert) return Err{std::move(upsert).error()};
  auto row = conn.query_row("SELECT id FROM devices WHERE user_id = ?1 AND device_id = ?2", user.id,
                            reg.device_id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return Err{db::StoreError{"device row vanished after upsert"}};
  const std::string row_id = (*row)->text_at(0).value_or("");

  auto tokens = open_device_session(conn, user.id, row_id, lifetimes, now_ms);
  if (!tokens) return Err{std::move(tokens).error()};
  auto committed = tx->commit();
  if (!committed) return Err{std::move(committed).error()};

  Json device;
  device["id"] = row_id;
  device["userId"] = user.id;
  device["deviceId"] = reg.device_id;
  device["name"] = reg.device_name;
  device["platform"] = reg.platform;
  device["agentVersion"] = reg.agent_version;

  Json out;
  out["accessToken"] = tokens->access_token;
  out["accessTokenExpiresAt"] = rfc3339(tokens->access_expires_ms);
  out["refreshToken"] = tokens->refresh_token;
  out["refreshTokenExpiresAt"] = rfc3339(tokens->refresh_expires_ms);
  out["user"] = auth_user_json(user, suspended);
  out["device"] = std::move(device);
  return out;
}

db::StoreResult<std::optional<std::string>> device_name(db::Connection& conn,
                                                        const std::string& user_id,
                                                        const std::string& device_id) {
  auto row = conn.query_row("SELECT name FROM devices WHERE user_id = ?1 AND device_id = ?2",
                            user_id, device_id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return std::optional<std::string>{};
  return (*row)->text_at(0);
}

db::StoreResult<std::optional<DeviceRow>> device_by_row_id(db::Connection& conn,
                                                           const std::string& row_id) {
  auto row = conn.query_row("SELECT device_id, name FROM devices WHERE id = ?1", row_id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return std::optional<DeviceRow>{};
  return std::optional<DeviceRow>{
      DeviceRow{(*row)->text_at(0).value_or(""), (*row)->text_at(1).value_or("")}};
}

}  // namespace quorvel::devserver
