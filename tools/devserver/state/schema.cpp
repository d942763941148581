#include "state/schema.hpp"

namespace quorvel::devserver {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS organizations (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  role TEXT NOT NULL,
  timezone TEXT NOT NULL,
  password_salt TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  password_iterations INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL,
  color TEXT NOT NULL,
  status TEXT NOT NULL,
  position INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS project_members (
  project_id TEXT NOT NULL REFERENCES projects(id),
  user_id TEXT NOT NULL REFERENCES users(id),
  PRIMARY KEY (project_id, user_id)
);
CREATE TABLE IF NOT EXISTS tasks (
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL REFERENCES projects(id),
  name TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS policies (
  organization_id TEXT PRIMARY KEY REFERENCES organizations(id),
  version TEXT NOT NULL,
  policy_json TEXT NOT NULL,
  requires_ack INTEGER NOT NULL,
  min_agent_version TEXT
);
CREATE TABLE IF NOT EXISTS policy_acks (
  user_id TEXT NOT NULL REFERENCES users(id),
  version TEXT NOT NULL,
  acked_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, version)
);
CREATE TABLE IF NOT EXISTS devices (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  device_id TEXT NOT NULL,
  name TEXT NOT NULL,
  platform TEXT NOT NULL,
  os_version TEXT,
  agent_version TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (user_id, device_id)
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  device_row_id TEXT REFERENCES devices(id),
  refresh_hash TEXT UNIQUE,
  refresh_expires_at_ms INTEGER,
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS access_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id),
  expires_at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS device_codes (
  device_code_hash TEXT PRIMARY KEY,
  user_code TEXT NOT NULL UNIQUE,
  registration_json TEXT NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  interval_s INTEGER NOT NULL,
  last_poll_ms INTEGER,
  status TEXT NOT NULL,
  user_id TEXT REFERENCES users(id)
);
CREATE TABLE IF NOT EXISTS objects (
  object_key TEXT PRIMARY KEY,
  size_bytes INTEGER NOT NULL,
  content_type TEXT NOT NULL,
  stored_at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS intervals (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  project_id TEXT NOT NULL,
  started_at_ms INTEGER NOT NULL,
  ended_at_ms INTEGER NOT NULL,
  total_seconds INTEGER NOT NULL,
  screenshots INTEGER NOT NULL,
  body_json TEXT NOT NULL,
  received_at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS notes (
  id TEXT PRIMARY KEY,
  user_id TEXT REFERENCES users(id),
  body_json TEXT,
  deleted INTEGER NOT NULL DEFAULT 0,
  updated_at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS device_presence (
  user_id TEXT NOT NULL REFERENCES users(id),
  device_key TEXT NOT NULL,
  device_name TEXT NOT NULL,
  tracking INTEGER NOT NULL,
  tracking_since_ms INTEGER,
  last_seen_ms INTEGER NOT NULL,
  PRIMARY KEY (user_id, device_key)
);
)sql";

}  // namespace

db::StoreResult<Unit> apply_schema(db::Connection& conn) {
  auto pragmas = conn.exec(
      "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; "
      "PRAGMA busy_timeout = 5000;");
  if (!pragmas) return pragmas;
  return conn.exec(kSchema);
}

}  // namespace quorvel::devserver
