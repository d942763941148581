// Pre-signed screenshot uploads, the storage PUT, interval ingest and notes.
#include <thread>

#include "devserver_fixture.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::test {
namespace {

class Uploads : public DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    if (HasFatalFailure()) return;
    session_ = api().sign_in_device(new_uuid(), "uploader");
    ASSERT_TRUE(session_.is_object());
    token_ = session_["accessToken"];
    const Reply projects = api().get("/api/v1/projects?scope=mine&trackable=true", token_);
    ASSERT_EQ(projects.status, 200);
    project_ = projects.json["projects"][0]["id"];
  }

  Reply presign(const std::string& interval, const std::string& shot, std::int64_t size) {
    return api().post("/api/v1/telemetry/presigned-url",
                      {{"intervalId", interval},
                       {"screenshotId", shot},
                       {"capturedAt", wire_time(-60'000)},
                       {"monitorIndex", 0},
                       {"contentType", "image/webp"},
                       {"fileSizeBytes", size}},
                      token_);
  }

  static std::map<std::string, std::string> headers_of(const Reply& grant) {
    std::map<std::string, std::string> h;
    for (auto it = grant.json["requiredHeaders"].begin(); it != grant.json["requiredHeaders"].end();
         ++it) {
      h[it.key()] = it.value();
    }
    return h;
  }

  // An interval of 600 s that ended a minute ago, as the agent builds it.
  Json interval(const std::string& id, const Json& screenshots) const {
    return {{"intervalId", id},
            {"employeeId", session_["user"]["id"]},
            {"organizationId", session_["user"]["organizationId"]},
            {"projectId", project_},
            {"taskId", nullptr},
            {"startedAt", wire_time(-660'000)},
            {"endedAt", wire_time(-60'000)},
            {"totalSeconds", 600},
            {"activeSeconds", 451},
            {"idleSeconds", 149},
            {"activityPercentage", 75},
            {"keystrokesCount", 1200},
            {"mouseClicksCount", 300},
            {"screenshots", screenshots},
            {"clientSentAtUtc", wire_time()},
            {"activityTracked", true},
            {"keptIdleSeconds", 0},
            {"apps", Json::array({{{"appName", "Firefox"}, {"seconds", 600}, {"sessions", 1}}})},
            {"policyVersion", "1"},
            {"deviceId", session_["device"]["deviceId"]}};
  }

  static Json shot_entry(const std::string& id, const std::string& key) {
    return {{"screenshotId", id},
            {"capturedAt", wire_time(-300'000)},
            {"s3ObjectKey", key},
            {"monitorIndex", 0},
            {"activeWindowTitle", nullptr},
            {"activeAppName", "Firefox"},
            {"width", 1600},
            {"height", 900},
            {"fileSizeBytes", 4},
            {"blurred", false}};
  }

  Json session_;
  std::string token_;
  std::string project_;
};

TEST_F(Uploads, PresignedPutStoresTheBytesAndRefusesAnythingElse) {
  const std::string bytes = "RIFF0000WEBPVP8 ";
  const Reply grant = presign(new_uuid(), new_uuid(), static_cast<std::int64_t>(bytes.size()));
  ASSERT_EQ(grant.status, 200) << grant.body;
  const std::string url = grant.json["uploadUrl"];
  ASSERT_EQ(url.rfind(api().url() + "/storage/", 0), 0u) << url;
  EXPECT_TRUE(util::parse_rfc3339_ms(grant.json["expiresAt"].get<std::string>()).has_value());
  const auto headers = headers_of(grant);
  ASSERT_EQ(headers.at("Content-Type"), "image/webp");

  auto with = [&](const std::string& name, const std::string& value) {
    auto h = headers;
    if (value.empty()) {
      h.erase(name);
    } else {
      h[name] = value;
    }
    return h;
  };
  std::string forged = url;
  forged.back() = forged.back() == '0' ? '1' : '0';
  std::string stretched = url;
  const auto at = stretched.find("X-Quorvel-Expires=") + 18;
  stretched.insert(at, "9");

  struct Case {
    const char* what;
    std::string url;
    std::string bytes;
    std::map<std::string, std::string> headers;
    int status;
    const char* storage_code;
  };
  const Case refused[] = {
      {"signature changed", forged, bytes, headers, 403, "SignatureDoesNotMatch"},
      {"expiry stretched", stretched, bytes, headers, 403, "SignatureDoesNotMatch"},
      {"no signature", url.substr(0, url.find('?')), bytes, headers, 403, "AccessDenied"},
      {"other content type", url, bytes, with("Content-Type", "image/png"), 403,
       "SignatureDoesNotMatch"},
      {"required header left out", url, bytes, with("x-amz-meta-screenshot-id", ""), 403,
       "SignatureDoesNotMatch"},
      {"fewer bytes than signed", url, bytes.substr(1), headers, 400, "IncompleteBody"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const Reply r = api().put_bytes(c.url, c.bytes, c.headers);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_NE(r.body.find(std::string("<Code>") + c.storage_code + "</Code>"), std::string::npos)
        << r.body;
  }
  ASSERT_EQ(api().get("/__admin/objects").json["objects"].size(), 0u);

  const Reply put = api().put_bytes(url, bytes, headers);
  ASSERT_EQ(put.status, 200) << put.body;
  const Json objects = api().get("/__admin/objects").json["objects"];
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["key"], grant.json["s3ObjectKey"]);
  EXPECT_EQ(objects[0]["sizeBytes"], bytes.size());

  // A grant that has run out is refused even with a correct signature.
  api().scenario({{"presignTtlSeconds", 1}});
  const Reply short_grant = presign(new_uuid(), new_uuid(), 4);
  ASSERT_EQ(short_grant.status, 200);
  Reply late;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    late = api().put_bytes(short_grant.json["uploadUrl"], "RIFF", headers_of(short_grant));
  } while (late.status == 200 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(late.status, 403);
  EXPECT_NE(late.body.find("Request has expired"), std::string::npos) << late.body;
}

TEST_F(Uploads, IntervalIngestNeedsItsScreenshotsAndIsIdempotent) {
  const std::string id = new_uuid();
  const std::string shot = new_uuid();
  const Reply grant = presign(id, shot, 4);
  ASSERT_EQ(grant.status, 200);
  const Json body = interval(id, Json::array({shot_entry(shot, grant.json["s3ObjectKey"])}));

  const Reply early = api().post("/api/v1/telemetry/intervals", body, token_);
  EXPECT_EQ(early.status, 409) << early.body;
  EXPECT_EQ(early.code(), "SCREENSHOT_NOT_UPLOADED");
  EXPECT_EQ(early.json["error"]["details"]["missing"], Json::array({shot}));

  ASSERT_EQ(api().put_bytes(grant.json["uploadUrl"], "RIFF", headers_of(grant)).status, 200);
  const Reply first = api().post("/api/v1/telemetry/intervals", body, token_);
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json["intervalId"], id);
  EXPECT_EQ(first.json["status"], "created");
  EXPECT_EQ(first.json["screenshotsAttached"], 1);
  EXPECT_TRUE(first.json["clockDriftSeconds"].is_number_integer());
  EXPECT_EQ(first.json["clockDriftFlagged"], false);

  const Reply again = api().post("/api/v1/telemetry/intervals", body, token_);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json["status"], "duplicate");
  EXPECT_EQ(again.json["screenshotsAttached"], 1);
  EXPECT_EQ(api().get("/__admin/intervals").json["intervals"].size(), 1u);

  // A clock ten minutes ahead shows as drift.
  Json ahead = interval(new_uuid(), Json::array());
  ahead["clientSentAtUtc"] = wire_time(600'000);
  const Reply drifted = api().post("/api/v1/telemetry/intervals", ahead, token_);
  ASSERT_EQ(drifted.status, 201) << drifted.body;
  EXPECT_NEAR(drifted.json["clockDriftSeconds"].get<double>(), 600.0, 30.0);
  EXPECT_EQ(drifted.json["clockDriftFlagged"], true);
}

TEST_F(Uploads, IntervalBodiesAreCheckedLikeARealServerWould) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"taskId left out", [](Json& b) { b.erase("taskId"); }, 400, "VALIDATION_ERROR"},
      {"totalSeconds as text", [](Json& b) { b["totalSeconds"] = "600"; }, 400, "VALIDATION_ERROR"},
      {"time without milliseconds", [](Json& b) { b["endedAt"] = "2030-01-01T00:00:00Z"; }, 400,
       "VALIDATION_ERROR"},
      {"idle not total minus active", [](Json& b) { b["idleSeconds"] = 150; }, 400,
       "VALIDATION_ERROR"},
      {"app without sessions", [](Json& b) { b["apps"][0].erase("sessions"); }, 400,
       "VALIDATION_ERROR"},
      {"ends an hour from now",
       [](Json& b) {
         b["startedAt"] = wire_time(3'000'000);
         b["endedAt"] = wire_time(3'600'000);
       },
       422, "INTERVAL_IN_FUTURE"},
      {"someone else's", [](Json& b) { b["employeeId"] = new_uuid(); }, 403, "FORBIDDEN"},
      {"unknown project", [](Json& b) { b["projectId"] = new_uuid(); }, 422, "PROJECT_NOT_FOUND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json body = interval(new_uuid(), Json::array());
    c.change(body);
    const Reply r = api().post("/api/v1/telemetry/intervals", body, token_);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.code(), c.code) << r.body;
  }
  EXPECT_EQ(api().get("/__admin/intervals").json["intervals"].size(), 0u);
}

TEST_F(Uploads, NotesAreSavedUntilDeletedOnTheServer) {
  const std::string id = new_uuid();
  const Json note = {{"startedAt", wire_time(-600'000)},
                     {"endedAt", wire_time()},
                     {"projectId", project_},
                     {"taskId", nullptr},
                     {"body", "Reviewed the mock-ups"},
                     {"source", "TRACKER"}};
  EXPECT_EQ(api().put("/api/v1/notes/" + id, note, token_).status, 200);
  Json edited = note;
  edited["body"] = "Reviewed the mock-ups twice";
  EXPECT_EQ(api().put("/api/v1/notes/" + id, edited, token_).status, 200);
  const Json stored = api().get("/__admin/notes").json["notes"];
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["body"]["body"], "Reviewed the mock-ups twice");

  ASSERT_EQ(api().post("/__admin/notes/" + id + "/delete", Json::object()).status, 200);
  const Reply gone = api().put("/api/v1/notes/" + id, note, token_);
  EXPECT_EQ(gone.status, 410);
  EXPECT_EQ(gone.code(), "NOTE_DELETED");

  Json no_source = note;
  no_source.erase("source");
  EXPECT_EQ(api().put("/api/v1/notes/" + new_uuid(), no_source, token_).status, 400);
  EXPECT_EQ(api().put("/api/v1/notes/" + new_uuid(), note).status, 401);
}

}  // namespace
}  // namespace quorvel::test
