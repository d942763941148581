// The upload loop's pure rules: what a failure means for the next attempt,
// how long it waits, and what of a queued interval goes into its upload.
#include <gtest/gtest.h>

#include "sync/failure_class.hpp"
#include "sync/interval_upload.hpp"
#include "sync/retry_delay.hpp"

namespace quorvel::test {
namespace {

using api::ApiError;
using sync::FailureClass;

TEST(UploadRulesTest, FailuresFallIntoTheirClass) {
  struct Case {
    ApiError error;
    FailureClass expected;
  };
  const Case cases[] = {
      {ApiError::bad_response("no intervalId"), FailureClass::Transient},
      {ApiError::server(409, "SCREENSHOT_NOT_UPLOADED", "missing"), FailureClass::Transient},
      {ApiError::server(422, "INTERVAL_IN_FUTURE", "later"), FailureClass::Transient},
      {ApiError::server(403, "S3_PUT_FAILED", "<Error>AccessDenied</Error>"), FailureClass::Transient},
      {ApiError::server(500, "INTERNAL", "boom"), FailureClass::Transient},
      {ApiError::server(503, "HTTP_ERROR", ""), FailureClass::Transient},
      {ApiError::server(302, "HTTP_ERROR", ""), FailureClass::Transient},
      {ApiError::server(401, "INVALID_TOKEN", "no"), FailureClass::Transient},
      {ApiError::server(408, "TIMEOUT", "slow"), FailureClass::Transient},
      {ApiError::server(409, "CONFLICT", "again"), FailureClass::Transient},
      {ApiError::server(429, "RATE_LIMITED", "later"), FailureClass::Transient},
      {ApiError::server(403, "ACCOUNT_SUSPENDED", "Your account is SUSPENDED."), FailureClass::Suspended},
      // Suspension is read from the message before the codes that would retry sooner.
      {ApiError::server(403, "S3_PUT_FAILED", "account suspended"), FailureClass::Suspended},
      {ApiError::server(403, "FORBIDDEN", "This interval belongs to another employee."), FailureClass::Permanent},
      {ApiError::server(400, "VALIDATION_ERROR", "bad"), FailureClass::Permanent},
      {ApiError::server(402, "PAYMENT_REQUIRED", ""), FailureClass::Permanent},
      {ApiError::server(404, "NOT_FOUND", ""), FailureClass::Permanent},
      {ApiError::server(407, "PROXY", ""), FailureClass::Permanent},
      {ApiError::server(410, "GONE", ""), FailureClass::Permanent},
      {ApiError::server(422, "PROJECT_NOT_FOUND", "not a member"), FailureClass::Permanent},
      {ApiError::server(428, "PRECONDITION", ""), FailureClass::Permanent},
      {ApiError::server(430, "X", ""), FailureClass::Permanent},
      {ApiError::server(499, "X", ""), FailureClass::Permanent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sync::classify(c.error), c.expected) << c.error.text();
  }
}

TEST(UploadRulesTest, RetryDelayDoublesUpToAnHour) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 30}, {1, 60}, {2, 120}, {3, 240}, {4, 480}, {5, 960}, {6, 1920}, {7, 3600}, {8, 3600}, {63, 3600},
      {1'000'000, 3600}, {-1, 30},
  };
  for (const auto& [attempts, seconds] : cases) {
    EXPECT_EQ(sync::retry_delay_seconds(attempts), seconds) << attempts << " attempts";
  }
}

db::IntervalRow row() {
  db::IntervalRow r;
  r.interval_id = "iv-1";
  r.employee_id = "emp-1";
  r.organization_id = "org-1";
  r.project_id = "proj-1";
  r.started_at_ms = 1'800'000'000'000;
  r.ended_at_ms = 1'800'000'060'000;
  r.total_seconds = 60;
  return r;
}

db::ScreenshotRow shot(std::string id, bool uploaded, std::optional<std::string> key) {
  db::ScreenshotRow s;
  s.screenshot_id = std::move(id);
  s.interval_id = "iv-1";
  s.uploaded = uploaded;
  s.s3_object_key = std::move(key);
  return s;
}

TEST(UploadRulesTest, TheUploadListsUploadedScreenshotsWithTheirHashesAndFitsItsLists) {
  db::IntervalRow r = row();
  r.apps_json = R"([{"appName":"Editor","seconds":50,"sessions":2},{"appName":"Shell","seconds":40,"sessions":1}])";
  r.capture_skips_json = R"([{"reason":"BREAK","count":2}])";
  sync::IntervalParts parts;
  parts.screenshots = {shot("s-1", true, "k/s-1"), shot("s-2", false, std::nullopt), shot("s-3", true, "k/s-3")};
  parts.hashes = {{"s-3", "00ff00ff00ff00ff"}};
  parts.sites_json =
      R"([{"appName":"docs.example","seconds":30,"sessions":1},{"appName":"Other","seconds":5,"sessions":1}])";

  const api::IntervalUpload u = sync::make_interval_upload(r, parts, "device-9");

  ASSERT_EQ(u.screenshots.size(), 2u);
  EXPECT_EQ(u.screenshots[0].screenshot_id, "s-1");
  EXPECT_FALSE(u.screenshots[0].phash);
  EXPECT_EQ(u.screenshots[1].s3_object_key, "k/s-3");
  EXPECT_EQ(u.screenshots[1].phash, "00ff00ff00ff00ff");
  // 90 s of applications in a 60 s interval are cut to the interval.
  std::int64_t app_seconds = 0;
  for (const Json& a : u.apps) app_seconds += a["seconds"].get<std::int64_t>();
  EXPECT_LE(app_seconds, 60);
  EXPECT_EQ(u.apps.size(), 2u);
  ASSERT_TRUE(u.sites);
  ASSERT_EQ(u.sites->size(), 1u);
  EXPECT_EQ((*u.sites)[0]["appName"], "docs.example");
  EXPECT_EQ(u.capture_skips, Json::parse(R"([{"reason":"BREAK","count":2}])"));
  EXPECT_EQ(u.device_id, "device-9");
}

TEST(UploadRulesTest, ListsThatDoNotParseAreEmptyOrLeftOut) {
  db::IntervalRow r = row();
  r.apps_json = "not json";
  r.capture_skips_json = "[";
  sync::IntervalParts parts;
  parts.sites_json = "{";

  const api::IntervalUpload u = sync::make_interval_upload(r, parts, "");

  EXPECT_EQ(u.apps, Json::array());
  EXPECT_FALSE(u.sites);
  EXPECT_FALSE(u.capture_skips);
  EXPECT_FALSE(u.device_id);
  EXPECT_FALSE(sync::make_interval_upload(row(), sync::IntervalParts{}, "d").sites);
}

}  // namespace
}  // namespace quorvel::test
