// Reading the telemetry answers: unknown members ignored, required ones typed.
#include <gtest/gtest.h>

#include "api/telemetry_answers.hpp"

namespace quorvel::test {
namespace {

Json heartbeat_answer() {
  return Json::parse(R"({"nextHeartbeatInSeconds":60,"limitRemainingSeconds":300,
    "budgetStop":{"projectId":"p-1","budgetId":"b-1"},
    "limit":{"kind":"DAILY","limitSeconds":3600,"usedSeconds":3000,
             "windowStart":"2027-01-15T00:00:00.000Z","windowEnd":"2027-01-16T00:00:00.000Z"},
    "trackingElsewhere":{"deviceName":"Office PC","since":"2027-01-15T07:00:00Z"},
    "serverTimestampUtc":"2027-01-15T08:00:00.000Z","clockDriftSeconds":-4,"clockDriftFlagged":false,
    "policyVersion":"v7","requiresAcknowledgement":true,"somethingNew":[1,2]})");
}

TEST(TelemetryAnswersTest, AFullHeartbeatAnswerReadsEveryMember) {
  auto r = api::parse_heartbeat_response(heartbeat_answer());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->limit_remaining_seconds, 300);
  ASSERT_TRUE(r->budget_stop);
  EXPECT_EQ(r->budget_stop->project_id, "p-1");
  ASSERT_TRUE(r->limit);
  EXPECT_EQ(r->limit->used_seconds, 3000);
  EXPECT_EQ(r->limit->window_end, "2027-01-16T00:00:00.000Z");
  ASSERT_TRUE(r->tracking_elsewhere);
  EXPECT_EQ(r->tracking_elsewhere->since, "2027-01-15T07:00:00Z");
  EXPECT_EQ(r->clock_drift_seconds, -4);
  EXPECT_EQ(r->policy_version, "v7");
  EXPECT_EQ(r->requires_acknowledgement, true);
}

TEST(TelemetryAnswersTest, HeartbeatAnswersThatDoNotParse) {
  struct Case {
    const char* name;
    std::function<void(Json&)> damage;
    bool parses;
  };
  const Case cases[] = {
      {"optional members null", [](Json& j) {
         for (const char* k : {"limitRemainingSeconds", "budgetStop", "limit", "trackingElsewhere", "policyVersion",
                               "requiresAcknowledgement"}) j[k] = nullptr;
       }, true},
      {"optional members missing", [](Json& j) {
         for (const char* k : {"limitRemainingSeconds", "budgetStop", "limit", "trackingElsewhere", "policyVersion",
                               "requiresAcknowledgement"}) j.erase(k);
       }, true},
      {"limit without windowEnd", [](Json& j) { j["limit"].erase("windowEnd"); }, false},
      {"clockDriftFlagged missing", [](Json& j) { j.erase("clockDriftFlagged"); }, false},
      {"budget stop without its budget", [](Json& j) { j["budgetStop"].erase("budgetId"); }, false},
      {"drift as text", [](Json& j) { j["clockDriftSeconds"] = "4"; }, false},
      {"not an object", [](Json& j) { j = Json::array(); }, false},
  };
  for (const Case& c : cases) {
    Json j = heartbeat_answer();
    c.damage(j);
    EXPECT_EQ(api::parse_heartbeat_response(j).ok(), c.parses) << c.name;
  }
}

TEST(TelemetryAnswersTest, IngestAndPresignAnswers) {
  const Json ingest = Json::parse(
      R"({"intervalId":"iv","status":"duplicate","screenshotsAttached":2,"clockDriftSeconds":3,"clockDriftFlagged":true,"x":1})");
  auto r = api::parse_interval_ingest_response(ingest);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, "duplicate");
  EXPECT_TRUE(r->clock_drift_flagged);
  Json lacking = ingest;
  lacking.erase("screenshotsAttached");
  auto bad = api::parse_interval_ingest_response(lacking);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("screenshotsAttached"), std::string::npos);

  auto presign = api::parse_presigned_upload_response(Json::parse(
      R"({"uploadUrl":"http://127.0.0.1:1/storage/k","s3ObjectKey":"k","expiresAt":"2027-01-15T08:15:00Z",
          "requiredHeaders":{"x-amz-acl":"private"}})"));
  ASSERT_TRUE(presign.ok()) << presign.error();
  EXPECT_EQ(presign->required_headers, (std::vector<std::pair<std::string, std::string>>{{"x-amz-acl", "private"}}));
  auto no_headers = api::parse_presigned_upload_response(
      Json::parse(R"({"uploadUrl":"u","s3ObjectKey":"k","expiresAt":"e"})"));
  ASSERT_TRUE(no_headers.ok());
  EXPECT_TRUE(no_headers->required_headers.empty());
  EXPECT_FALSE(api::parse_presigned_upload_response(
                   Json::parse(R"({"uploadUrl":"u","s3ObjectKey":"k","expiresAt":"e","requiredHeaders":{"a":1}})"))
                   .ok());
}

}  // namespace
}  // namespace quorvel::test
