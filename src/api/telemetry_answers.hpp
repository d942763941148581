#pragma once
// What the telemetry endpoints answer, read leniently (members the agent does
// not know are ignored) but typed: a missing or mistyped member the agent
// relies on is an error text, which the caller turns into a bad response.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::api {

using ReadError = std::string;

struct IntervalIngestResponse {
  std::string interval_id;
  std::string status;  // "duplicate": the server had it already
  std::int64_t screenshots_attached = 0;
  std::int64_t clock_drift_seconds = 0;
  bool clock_drift_flagged = false;
};
Result<IntervalIngestResponse, ReadError> parse_interval_ingest_response(const Json& j);

struct PresignedUploadResponse {
  std::string upload_url;
  std::string s3_object_key;
  std::vector<std::pair<std::string, std::string>> required_headers;
  std::string expires_at;
};
Result<PresignedUploadResponse, ReadError> parse_presigned_upload_response(const Json& j);

struct LimitStatusDto {
  std::string kind;  // "DAILY" or "WEEKLY"; anything else is no limit
  std::int64_t limit_seconds = 0;
  std::int64_t used_seconds = 0;
  std::string window_start;
  std::string window_end;
};

struct BudgetStopDto {
  std::string project_id;
  std::string budget_id;
};

struct TrackingElsewhereDto {
  std::string device_name;
  std::string since;
};

struct HeartbeatResponse {
  std::int64_t next_heartbeat_in_seconds = 0;
  std::optional<std::int64_t> limit_remaining_seconds;
  std::optional<BudgetStopDto> budget_stop;
  std::optional<LimitStatusDto> limit;
  std::optional<TrackingElsewhereDto> tracking_elsewhere;
  std::string server_timestamp_utc;
  std::int64_t clock_drift_seconds = 0;
  bool clock_drift_flagged = false;
  std::optional<std::string> policy_version;
  std::optional<bool> requires_acknowledgement;
};
Result<HeartbeatResponse, ReadError> parse_heartbeat_response(const Json& j);

}  // namespace quorvel::api
