// The upload pass against the devserver: intervals with their screenshots,
// what every kind of failure does to a row, which rows are due, a network
// that is down, notes, and the two commands.
#include <filesystem>
#include <set>
#include <thread>

#include "sync/heartbeat_loop.hpp"
#include "sync/upload_loop.hpp"
#include "upload_fixture.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

TEST_F(UploadTest, AnIntervalGoesUpWithItsScreenshotsAndItsFilesGo) {
  const std::string id = add_interval();
  const std::string first = add_screenshot(id, 0);
  const std::string second = add_screenshot(id, 1'000);
  const std::string gone = add_screenshot(id, 2'000, /*with_file=*/false);
  sql("UPDATE local_screenshots SET phash = '00ff00ff00ff00ff' WHERE screenshot_id = '" + second + "'");
  sql("INSERT INTO local_interval_sites (interval_id, sites_json) VALUES ('" + id +
      "', '[{\"appName\":\"docs.example\",\"seconds\":20,\"sessions\":1}]')");
  const std::string first_file = column("local_screenshots", "screenshot_id", first, "file_path");

  pass();

  const auto posts = received("POST", "/telemetry/intervals");
  ASSERT_EQ(posts.size(), 1u);
  const Json& body = posts[0]["body"];
  ASSERT_EQ(body["screenshots"].size(), 2u);
  EXPECT_EQ(body["screenshots"][0]["screenshotId"], first);
  EXPECT_EQ(body["screenshots"][1]["phash"], "00ff00ff00ff00ff");
  EXPECT_EQ(body["sites"][0]["appName"], "docs.example");
  EXPECT_EQ(body["deviceId"], engine->device_id());
  // Object storage gets the bytes without the session's token.
  std::size_t puts = 0;
  for (const Json& r : server.requests()) {
    if (r["method"] != "PUT" || !r["path"].get<std::string>().starts_with("/storage/")) continue;
    ++puts;
    EXPECT_EQ(r["authorization"], false);
  }
  EXPECT_EQ(puts, 2u);

  EXPECT_EQ(interval(id, "synced"), 1);
  EXPECT_EQ(interval(id, "synced_at"), now_s());
  EXPECT_EQ(column("local_screenshots", "screenshot_id", first, "uploaded"), 1);
  EXPECT_EQ(column("local_screenshots", "screenshot_id", second, "file_deleted"), 1);
  EXPECT_TRUE(column("local_screenshots", "screenshot_id", first, "s3_object_key").is_string());
  EXPECT_TRUE(column("local_screenshots", "screenshot_id", gone, "screenshot_id").is_null());
  EXPECT_FALSE(fs::exists(first_file));
  EXPECT_FALSE(fs::exists(engine->data_dir() / "screenshots" / id));

  const Json sync = snapshot()["sync"];
  EXPECT_EQ(sync["online"], true);
  EXPECT_EQ(sync["syncing"], false);
  EXPECT_TRUE(sync["lastSyncAt"].is_string());
  EXPECT_TRUE(sync["lastError"].is_null());
  EXPECT_EQ(sync["queuedIntervals"], 0);

  // The server already has it: a repeat is answered "duplicate" and counts as accepted.
  sql("UPDATE local_intervals SET synced = 0 WHERE interval_id = '" + id + "'");
  pass();
  EXPECT_EQ(sent_count(id), 2u);
  EXPECT_EQ(interval(id, "synced"), 1);
}

TEST_F(UploadTest, EachFailureSetsTheNextAttemptOrMarksTheIntervalFailed) {
  const char* kIntervals = "/api/v1/telemetry/intervals";
  struct Case {
    const char* name;
    const char* path;
    int status;
    Json body;  // the server's answer
    int attempts_before;
    std::int64_t delay_s;  // 0: marked failed instead
    const char* last_error;
  };
  auto error = [](const char* code, const char* message) {
    return Json{{"error", {{"code", code}, {"message", message}, {"details", nullptr}}}};
  };
  const Case cases[] = {
      {"server error", kIntervals, 503, error("UNAVAILABLE", "Down."), 0, 30, "503: UNAVAILABLE \u2014 Down."},
      {"fourth attempt", kIntervals, 500, error("INTERNAL", "Oops."), 3, 240, "500: INTERNAL \u2014 Oops."},
      {"long after", kIntervals, 500, error("INTERNAL", "Oops."), 9, 3600, "500: INTERNAL \u2014 Oops."},
      {"conflict", kIntervals, 409, error("CONFLICT", "Busy."), 0, 30, "409: CONFLICT \u2014 Busy."},
      {"rate limited", kIntervals, 429, error("RATE_LIMITED", "Slow down."), 1, 60, "429: RATE_LIMITED \u2014 Slow down."},
      {"in the future", kIntervals, 422, error("INTERVAL_IN_FUTURE", "Later."), 0, 30, "422: INTERVAL_IN_FUTURE \u2014 Later."},
      {"suspended", kIntervals, 403, error("ACCOUNT_SUSPENDED", "Your account is Suspended."), 2, 21600,
       "403: ACCOUNT_SUSPENDED \u2014 Your account is Suspended."},
      {"forbidden", kIntervals, 403, error("FORBIDDEN", "Not yours."), 0, 0, "Not yours."},
      {"unprocessable", kIntervals, 422, error("PROJECT_NOT_FOUND", "Not a member."), 1, 0, "Not a member."},
      {"storage refuses", "/storage/*", 403, Json("<Error><Code>AccessDenied</Code></Error>"), 0, 30,
       "403: S3_PUT_FAILED \u2014 <Error><Code>AccessDenied</Code></Error>"},
      {"storage refuses in JSON: kept as it came", "/storage/*", 403,
       Json{{"error", {{"code", "AccessDenied"}, {"message", "no"}}}}, 0, 30,
       "403: S3_PUT_FAILED \u2014 {\"error\":{\"code\":\"AccessDenied\",\"message\":\"no\"}}"},
      {"an answer that does not parse", kIntervals, 201, Json{{"intervalId", "x"}, {"status", "created"}}, 0, 30, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = add_interval({.sync_attempts = c.attempts_before});
    add_screenshot(id);
    fault({{"path", c.path}, {"status", c.status}, {"body", c.body}});
    pass();
    EXPECT_EQ(interval(id, "sync_attempts"), c.attempts_before + 1);
    EXPECT_EQ(interval(id, "failed"), c.delay_s == 0 ? 1 : 0);
    if (c.delay_s == 0) {
      EXPECT_EQ(interval(id, "failed_at"), now_s());
    } else {
      EXPECT_EQ(interval(id, "next_attempt_at"), now_s() + c.delay_s);
    }
    if (c.last_error) {
      EXPECT_EQ(interval(id, "last_error"), c.last_error);
    } else {
      EXPECT_TRUE(interval(id, "last_error").get<std::string>().starts_with("unexpected response: "));
    }
    // A rejected interval is not a failed pass.
    EXPECT_EQ(snapshot()["sync"]["online"], true);
  }
  EXPECT_EQ(snapshot()["sync"]["failedIntervals"], 2);
}

TEST_F(UploadTest, OnlySettledDueIntervalsInsideTheWindowAreSent) {
  const std::string settled = add_interval({.ended_s_ago = 5});
  const std::string settling = add_interval({.ended_s_ago = 3});
  const std::string held = add_interval({.held = 1});
  const std::string on_hold = add_interval({.hold_until_from_now = 60});
  const std::string hold_over = add_interval({.hold_until_from_now = 0});
  const std::string waiting = add_interval({.sync_attempts = 1, .next_attempt_at = now_s() + 10});
  const std::string someone_else = add_interval({}, std::string("another-employee"));
  const std::string old = add_interval({.ended_s_ago = 46LL * 24 * 3600});

  pass();

  const auto sent = sent_intervals();
  EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()), (std::set<std::string>{settled, hold_over}));
  for (const std::string& id : {settling, held, on_hold, waiting, someone_else}) {
    EXPECT_EQ(interval(id, "synced"), 0);
    EXPECT_EQ(interval(id, "failed"), 0);
  }
  EXPECT_EQ(interval(old, "failed"), 1);
  EXPECT_EQ(interval(old, "sync_attempts"), 1);
  EXPECT_EQ(interval(old, "last_error"),
            "Older than the 45-day upload window; the server no longer accepts it.");
}

TEST_F(UploadTest, AFullBatchIsFollowedAtOnceByTheNextAndAShortOneEndsThePass) {
  std::vector<std::string> ids;
  for (int i = 0; i < 26; ++i) ids.push_back(add_interval({.ended_s_ago = 600 - i}));
  pass();
  EXPECT_EQ(sent_intervals().size(), 26u);
  EXPECT_EQ(count_rows(engine->store(), "local_intervals", "synced = 1"), 26);

  // One rejection among 25 leaves 24 accepted: the 26th waits for the next pass.
  ids.clear();
  for (int i = 0; i < 26; ++i) ids.push_back(add_interval({.ended_s_ago = 300 - i}));
  fault({{"path", "/api/v1/telemetry/intervals"}, {"status", 503}});
  pass();
  EXPECT_EQ(sent_count(ids.back()), 0u);
  EXPECT_EQ(count_rows(engine->store(), "local_intervals", "synced = 1"), 26 + 24);
}

TEST_F(UploadTest, WithTheNetworkDownOnlyTheFirstIntervalWaitsAndSyncNowCatchesUp) {
  const std::string first = add_interval({.ended_s_ago = 300});
  const std::string second = add_interval({.ended_s_ago = 200});
  const std::string third = add_interval({.ended_s_ago = 100});
  fault({{"path", "/api/v1/telemetry/intervals"}, {"drop", true}});

  pass();

  EXPECT_EQ(interval(first, "sync_attempts"), 1);
  EXPECT_EQ(interval(first, "next_attempt_at"), now_s() + 30);
  EXPECT_TRUE(interval(first, "last_error").get<std::string>().starts_with("network: "));
  for (const std::string& id : {second, third}) {
    EXPECT_EQ(interval(id, "sync_attempts"), 0);
    EXPECT_TRUE(interval(id, "last_error").is_null());
  }
  Json sync = snapshot()["sync"];
  EXPECT_EQ(sync["online"], false);
  EXPECT_TRUE(sync["lastError"].is_string());
  EXPECT_EQ(sent_intervals().size(), 1u);

  // Asked to sync now, the network-failed interval is due at once.
  sync = ok("sync_now")["sync"];
  EXPECT_EQ(sync["online"], true);
  EXPECT_TRUE(sync["lastError"].is_null());
  for (const std::string& id : {first, second, third}) EXPECT_EQ(interval(id, "synced"), 1);
}

// The server back after an outage: the first heartbeat that reaches it makes
// the network-failed intervals due, even when an upload pass with nothing to
// send ran in between, and they go up within seconds, not after their delay.
TEST_F(UploadTest, TheNetworksReturnReleasesWhatItHeldAfterAPassWithNothingToSend) {
  engine->upload_nudge()->take();
  sync::start_upload_loop(engine);
  const std::string id = add_interval({.sync_attempts = 5});
  fault({{"path", "/api/v1/telemetry/intervals"}, {"drop", true}});
  pass();
  ASSERT_EQ(interval(id, "next_attempt_at"), now_s() + 960);
  fault({{"path", "/api/v1/telemetry/heartbeat"}, {"drop", true}});
  sync::send_heartbeat(engine);
  ASSERT_EQ(snapshot()["sync"]["online"], false);

  // Nothing is due, so nothing is asked: the pass learns nothing of the network.
  pass();
  EXPECT_EQ(sent_count(id), 1u);
  EXPECT_EQ(snapshot()["sync"]["online"], false);

  sync::send_heartbeat(engine);
  EXPECT_EQ(snapshot()["sync"]["online"], true);
  EXPECT_EQ(interval(id, "next_attempt_at"), 0);
  advance_ms(6'000);
  EXPECT_EQ(interval(id, "synced"), 1);
}

TEST_F(UploadTest, AScreenshotTheServerLacksIsUploadedAgain) {
  const std::string id = add_interval();
  const std::string shot = add_screenshot(id);
  // Recorded as uploaded, but the object never reached the storage.
  const std::string key = "screenshots/" + organization + "/" + employee + "/" + id + "/" + shot + ".webp";
  sql("UPDATE local_screenshots SET uploaded = 1, s3_object_key = '" + key + "' WHERE screenshot_id = '" + shot + "'");

  pass();
  EXPECT_EQ(interval(id, "synced"), 0);
  EXPECT_EQ(interval(id, "sync_attempts"), 1);
  EXPECT_EQ(column("local_screenshots", "screenshot_id", shot, "uploaded"), 0);

  advance_ms(31'000);
  pass();
  EXPECT_EQ(interval(id, "synced"), 1);
  EXPECT_EQ(server.admin("GET", "/__admin/objects")["objects"].size(), 1u);
}

TEST_F(UploadTest, NotesGoUpAtTheRevisionSent) {
  auto add_note = [&](const std::string& body) {
    const std::string id = util::new_uuid_v4();
    engine->store().with_lock([&](db::Connection& c) {
      auto done = c.execute(
          "INSERT INTO local_notes (note_id, employee_id, organization_id, project_id, started_at, ended_at, body, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, 0, 0)",
          id, employee, organization, kWebsiteProject, now_ms() - 60'000, body);
      ASSERT_TRUE(done.ok()) << done.error().message;
    });
    return id;
  };
  auto note = [&](const std::string& id, const std::string& name) { return column("local_notes", "note_id", id, name); };
  const std::string accepted = add_note("Reviewed the layout.");
  const std::string deleted = add_note("Deleted on the server.");
  const std::string rejected = add_note("Refused.");
  const std::string edited = add_note("First words.");
  server.admin("POST", "/__admin/notes/" + deleted + "/delete");
  fault({{"path", "/api/v1/notes/" + rejected}, {"status", 422},
         {"body", {{"error", {{"code", "VALIDATION_ERROR"}, {"message", "No."}, {"details", nullptr}}}}}});
  fault({{"path", "/api/v1/notes/" + edited}, {"hold", true}});

  std::thread passing([&] { pass(); });
  // The edit lands while the upload of the first words waits at the server.
  for (int i = 0; i < 1000 && received("PUT", "/notes/" + edited).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sql("UPDATE local_notes SET body = 'Second words.', revision = revision + 1 WHERE note_id = '" + edited + "'");
  server.admin("POST", "/__admin/faults/release");
  passing.join();

  EXPECT_EQ(note(accepted, "synced"), 1);
  EXPECT_EQ(note(deleted, "synced"), 1);
  EXPECT_EQ(note(rejected, "failed"), 1);
  EXPECT_EQ(note(rejected, "sync_attempts"), 1);
  EXPECT_EQ(note(edited, "synced"), 0);
  EXPECT_EQ(note(edited, "revision"), 2);

  pass();
  EXPECT_EQ(note(edited, "synced"), 1);
  const auto puts = received("PUT", "/notes/" + edited);
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[1]["body"]["body"], "Second words.");
}

TEST_F(UploadTest, FailedIntervalsAreRetriedOrDiscardedWithTheirFiles) {
  auto fail_all = [&] { sql("UPDATE local_intervals SET failed = 1, failed_at = 1, sync_attempts = 4 WHERE synced = 0"); };
  const std::string a = add_interval({.ended_s_ago = 100});
  const std::string b = add_interval({.ended_s_ago = 50});
  const std::string others = add_interval({}, std::string("another-employee"));
  const std::string shot = add_screenshot(a);
  const std::string file = column("local_screenshots", "screenshot_id", shot, "file_path");
  sql("INSERT INTO local_interval_sites (interval_id, sites_json) VALUES ('" + a + "', '[]')");
  fail_all();

  Json snap = ok("resolve_failed", {{"retry", true}});
  EXPECT_EQ(snap["sync"]["failedIntervals"], 0);
  for (const std::string& id : {a, b}) {
    EXPECT_EQ(interval(id, "failed"), 0);
    EXPECT_EQ(interval(id, "sync_attempts"), 0);
    EXPECT_EQ(interval(id, "next_attempt_at"), 0);
    EXPECT_TRUE(interval(id, "failed_at").is_null());
  }
  EXPECT_EQ(interval(others, "failed"), 1);

  fail_all();
  // A store that refuses the delete keeps everything, the files included.
  sql("CREATE TRIGGER refuse_delete BEFORE DELETE ON local_intervals BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(failed("resolve_failed", {{"retry", false}})["code"], "LOCAL_DB_ERROR");
  EXPECT_EQ(count_rows(engine->store(), "local_interval_sites"), 1);
  EXPECT_TRUE(fs::exists(file));
  sql("DROP TRIGGER refuse_delete");

  snap = ok("resolve_failed", {{"retry", false}});
  EXPECT_EQ(snap["sync"]["failedIntervals"], 0);
  EXPECT_EQ(count_rows(engine->store(), "local_intervals", "employee_id = '" + employee + "'"), 0);
  EXPECT_EQ(count_rows(engine->store(), "local_screenshots"), 0);
  EXPECT_EQ(count_rows(engine->store(), "local_interval_sites"), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(interval(others, "failed"), 1);
}

TEST_F(UploadTest, TheLoopRunsEveryThirtySecondsAndSixSecondsAfterANudge) {
  // The sign-in's own nudge would bring the first pass forward.
  engine->upload_nudge()->take();
  sync::start_upload_loop(engine);
  add_interval();
  advance_ms(29'000);
  EXPECT_EQ(sent_intervals().size(), 0u);
  advance_ms(1'000);
  EXPECT_EQ(sent_intervals().size(), 1u);

  add_interval();
  engine->nudge_upload();
  advance_ms(5'000);
  EXPECT_EQ(sent_intervals().size(), 1u);
  advance_ms(1'000);
  EXPECT_EQ(sent_intervals().size(), 2u);
}

TEST_F(UploadTest, ARejectedSessionStopsUploadsAndLeavesTheQueue) {
  const std::string id = add_interval();
  fault({{"path", "/api/v1/telemetry/intervals"}, {"status", 401},
         {"body", {{"error", {{"code", "SESSION_REVOKED"}, {"message", "Signed out."}, {"details", nullptr}}}}}});
  pass();
  EXPECT_EQ(interval(id, "sync_attempts"), 0);
  EXPECT_EQ(snapshot()["sync"]["authExpired"], true);
  EXPECT_EQ(events("quorvel://auth-expired").size(), 1u);
  // Without a session nothing more is sent.
  pass();
  EXPECT_EQ(sent_count(id), 1u);
}

}  // namespace
}  // namespace quorvel::test
