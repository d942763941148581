#include "api/telemetry_answers.hpp"

#include "util/bounded_numbers.hpp"
#include "util/json_fields.hpp"

namespace quorvel::api {
namespace {

namespace fields = util::fields;

// "outer.inner: text", built by appending (GCC 12 warns falsely on chained +).
ReadError prefixed(const std::string& prefix, const ReadError& error) {
  ReadError out = prefix;
  out += error;
  return out;
}

// Reads a member into `out`; the first failure is kept in `error`.
class Reader {
 public:
  explicit Reader(const Json& j) : j_(j) {
    if (!j.is_object()) error_ = fields::invalid_type(j, "an object");
  }
  template <typename T, typename F>
  void read(T& out, F&& field, const char* name) {
    if (error_) return;
    auto v = field(j_, name);
    if (!v) {
      error_ = std::move(v).error();
      return;
    }
    out = std::move(v).value();
  }
  // A nested record that may be missing or null.
  template <typename T, typename F>
  void nested(std::optional<T>& out, const char* name, F&& parse) {
    if (error_) return;
    const auto it = j_.find(name);
    if (it == j_.end() || it->is_null()) return;
    auto v = parse(*it);
    if (!v) {
      ReadError text = name;
      text += '.';
      text += v.error();
      error_ = std::move(text);
      return;
    }
    out = std::move(v).value();
  }
  const std::optional<ReadError>& error() const { return error_; }

 private:
  const Json& j_;
  std::optional<ReadError> error_;
};

template <typename T>
Result<T, ReadError> finish(const Reader& r, T value) {
  if (r.error()) return Err{*r.error()};
  return value;
}

Result<std::optional<bool>, ReadError> optional_bool(const Json& j, const char* name) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return std::optional<bool>{};
  if (!it->is_boolean()) {
    ReadError text = name;
    text += ": ";
    return Err{prefixed(text, fields::invalid_type(*it, "a boolean"))};
  }
  return std::optional<bool>(it->get<bool>());
}

Result<LimitStatusDto, ReadError> parse_limit(const Json& j) {
  Reader r(j);
  LimitStatusDto d;
  r.read(d.kind, fields::required_string, "kind");
  r.read(d.limit_seconds, fields::required_int64, "limitSeconds");
  r.read(d.used_seconds, fields::required_int64, "usedSeconds");
  r.read(d.window_start, fields::required_string, "windowStart");
  r.read(d.window_end, fields::required_string, "windowEnd");
  d.limit_seconds = util::bounded_duration(d.limit_seconds);
  d.used_seconds = util::bounded_duration(d.used_seconds);
  return finish(r, std::move(d));
}

Result<BudgetStopDto, ReadError> parse_budget_stop(const Json& j) {
  Reader r(j);
  BudgetStopDto d;
  r.read(d.project_id, fields::required_string, "projectId");
  r.read(d.budget_id, fields::required_string, "budgetId");
  return finish(r, std::move(d));
}

Result<TrackingElsewhereDto, ReadError> parse_elsewhere(const Json& j) {
  Reader r(j);
  TrackingElsewhereDto d;
  r.read(d.device_name, fields::required_string, "deviceName");
  r.read(d.since, fields::required_string, "since");
  return finish(r, std::move(d));
}

}  // namespace

Result<IntervalIngestResponse, ReadError> parse_interval_ingest_response(const Json& j) {
  Reader r(j);
  IntervalIngestResponse d;
  r.read(d.interval_id, fields::required_string, "intervalId");
  r.read(d.status, fields::required_string, "status");
  r.read(d.screenshots_attached, fields::required_int64, "screenshotsAttached");
  r.read(d.clock_drift_seconds, fields::required_int64, "clockDriftSeconds");
  r.read(d.clock_drift_flagged, fields::required_bool, "clockDriftFlagged");
  d.screenshots_attached = util::bounded_count(d.screenshots_attached);
  d.clock_drift_seconds = util::bounded_seconds(d.clock_drift_seconds);
  return finish(r, std::move(d));
}

Result<PresignedUploadResponse, ReadError> parse_presigned_upload_response(const Json& j) {
  Reader r(j);
  PresignedUploadResponse d;
  r.read(d.upload_url, fields::required_string, "uploadUrl");
  r.read(d.s3_object_key, fields::required_string, "s3ObjectKey");
  r.read(d.expires_at, fields::required_string, "expiresAt");
  if (r.error()) return Err{*r.error()};
  if (const auto h = j.find("requiredHeaders"); h != j.end() && !h->is_null()) {
    if (!h->is_object()) return Err{prefixed("requiredHeaders: ", fields::invalid_type(*h, "an object"))};
    for (const auto& [name, value] : h->items()) {
      if (!value.is_string()) {
        return Err{prefixed("requiredHeaders." + name + ": ", fields::invalid_type(value, "a string"))};
      }
      d.required_headers.emplace_back(name, value.get<std::string>());
    }
  }
  return d;
}

Result<HeartbeatResponse, ReadError> parse_heartbeat_response(const Json& j) {
  Reader r(j);
  HeartbeatResponse d;
  r.read(d.next_heartbeat_in_seconds, fields::required_int64, "nextHeartbeatInSeconds");
  r.read(d.limit_remaining_seconds, fields::optional_int64, "limitRemainingSeconds");
  r.nested(d.budget_stop, "budgetStop", parse_budget_stop);
  r.nested(d.limit, "limit", parse_limit);
  r.nested(d.tracking_elsewhere, "trackingElsewhere", parse_elsewhere);
  r.read(d.server_timestamp_utc, fields::required_string, "serverTimestampUtc");
  r.read(d.clock_drift_seconds, fields::required_int64, "clockDriftSeconds");
  r.read(d.clock_drift_flagged, fields::required_bool, "clockDriftFlagged");
  r.read(d.policy_version, fields::optional_string, "policyVersion");
  r.read(d.requires_acknowledgement, optional_bool, "requiresAcknowledgement");
  d.next_heartbeat_in_seconds = util::bounded_seconds(d.next_heartbeat_in_seconds);
  if (d.limit_remaining_seconds) d.limit_remaining_seconds = util::bounded_seconds(*d.limit_remaining_seconds);
  d.clock_drift_seconds = util::bounded_seconds(d.clock_drift_seconds);
  return finish(r, std::move(d));
}

}  // namespace quorvel::api
