// What the telemetry endpoints answer (interval ingest, pre-signed upload,
// heartbeat) and the error bodies of any call, with any status, through the
// agent's authenticated client and its readers. The first byte picks the
// status, the rest is the body. Numbers a reader keeps stay inside the bounds
// it promises, and an expired token is renewed once at most per call.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "answer_check.hpp"
#include "api/telemetry_answers.hpp"
#include "fake_transport.hpp"
#include "util/bounded_numbers.hpp"

namespace {

using namespace quorvel;
using fuzz::require;

constexpr long kStatuses[] = {200, 201, 202, 204, 400, 401, 403, 404, 409, 413, 422, 429, 500, 503, 301, 100};

bool within_seconds(std::int64_t v) { return v >= -util::kMostSeconds && v <= util::kMostSeconds; }
bool within_duration(std::int64_t v) { return v >= 0 && v <= util::kMostSeconds; }

void check_heartbeat(const api::HeartbeatResponse& h) {
  require(within_seconds(h.next_heartbeat_in_seconds) && within_seconds(h.clock_drift_seconds),
          "heartbeat seconds bounded");
  require(!h.limit_remaining_seconds || within_seconds(*h.limit_remaining_seconds), "remaining seconds bounded");
  if (h.limit) {
    require(within_duration(h.limit->limit_seconds) && within_duration(h.limit->used_seconds),
            "a limit's seconds are a bounded duration");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const long status = kStatuses[data[0] % std::size(kStatuses)];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::set_answer(status, body);

  int renewals = 0;
  const api::ApiClient client("https://tracker.example", std::string("token"),
                              [&renewals](const std::string&) -> Result<std::string, api::ApiError> {
                                ++renewals;
                                return std::string("renewed");
                              });
  const api::ApiResult answer = client.send_with_refresh("POST", "/telemetry/heartbeat", Json::object());
  fuzz::check_answer(answer, status, body);
  require(renewals <= 1 && fuzz::exchanges() == static_cast<std::size_t>(1 + renewals),
          "one renewal at most, and one repeat after it");

  const auto ingest =
      api::parse_answer<api::IntervalIngestResponse>(answer, api::parse_interval_ingest_response);
  fuzz::check_read(answer, ingest);
  if (ingest) {
    require(ingest->screenshots_attached >= 0 && ingest->screenshots_attached <= util::kMostCount,
            "attached screenshots a bounded count");
    require(within_seconds(ingest->clock_drift_seconds), "clock drift bounded");
  }
  const auto upload =
      api::parse_answer<api::PresignedUploadResponse>(answer, api::parse_presigned_upload_response);
  fuzz::check_read(answer, upload);
  const auto heartbeat = api::parse_answer<api::HeartbeatResponse>(answer, api::parse_heartbeat_response);
  fuzz::check_read(answer, heartbeat);
  if (heartbeat) check_heartbeat(*heartbeat);
  return 0;
}
