// What the upload pass must not do, whatever arrives: run twice side by side,
// send stored values the server cannot take, read on after a failed queue
// read, mistake an oversized refusal for a bad answer, or let a server's text
// write records of its own into the log.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "upload_fixture.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

std::size_t storage_puts(const DevServer& server) {
  std::size_t n = 0;
  for (const Json& r : server.requests()) {
    n += r["method"] == "PUT" && r["path"].get<std::string>().starts_with("/storage/");
  }
  return n;
}

class UploadGuardTest : public UploadTest {
 protected:
  // Waits for the server to have received `n` requests of one kind.
  bool await_received(const std::string& method, const std::string& path, std::size_t n) {
    for (int i = 0; i < 2000; ++i) {
      if (received(method, path).size() >= n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::string add_note(const std::string& body) {
    const std::string id = util::new_uuid_v4();
    sql("INSERT INTO local_notes (note_id, employee_id, organization_id, project_id, started_at, ended_at, body, "
        "created_at, updated_at) VALUES ('" + id + "', '" + employee + "', '" + organization + "', '" +
        kWebsiteProject + "', " + std::to_string(now_ms() - 60'000) + ", " + std::to_string(now_ms() - 60'000) +
        ", '" + body + "', 0, 0)");
    return id;
  }
};

// The loop's pass and a sync_now at the same moment: the second follows the
// first, so the screenshot is presigned, stored and the interval posted once.
TEST_F(UploadGuardTest, APassAskedForWhileOneRunsFollowsIt) {
  const std::string id = add_interval();
  const std::string shot = add_screenshot(id);
  // Both would wait here if both got this far.
  fault({{"path", "/api/v1/telemetry/presigned-url"}, {"hold", true}, {"count", 2}});

  auto first = std::async(std::launch::async, [&] { pass(); });
  ASSERT_TRUE(await_received("POST", "/telemetry/presigned-url", 1));
  auto second = std::async(std::launch::async, [&] { return run("sync_now"); });
  // Time for a second pass to reach the server if it were let through.
  EXPECT_EQ(second.wait_for(1s), std::future_status::timeout);
  EXPECT_EQ(received("POST", "/telemetry/presigned-url").size(), 1u);

  server.admin("POST", "/__admin/faults/release");
  first.get();
  const commands::Reply reply = second.get();
  ASSERT_EQ(reply.kind, commands::Reply::Kind::Ok) << reply.value.dump();
  EXPECT_EQ(received("POST", "/telemetry/presigned-url").size(), 1u);
  EXPECT_EQ(storage_puts(server), 1u);
  EXPECT_EQ(sent_count(id), 1u);
  EXPECT_EQ(interval(id, "synced"), 1);
  EXPECT_EQ(column("local_screenshots", "screenshot_id", shot, "uploaded"), 1);
  // The one that followed ran after the first had ended: it saw the outcome.
  EXPECT_EQ(reply.value["sync"]["queuedIntervals"], 0);
}

// A stored skip list goes up only as the array the server takes, or not at all.
TEST_F(UploadGuardTest, CaptureSkipsGoUpOnlyAsAValidArray) {
  struct Case {
    const char* name;
    const char* stored;
    Json sent;  // null: the member is left out
  };
  const std::vector<Case> cases = {
      {"an object, not an array", R"({"reason":"PRIVATE_APP","count":2})", nullptr},
      {"a string", R"("PRIVATE_APP")", nullptr},
      {"an empty array", "[]", nullptr},
      {"not JSON", "[{", nullptr},
      {"bad elements among good ones",
       R"([{"reason":"PRIVATE_APP","count":2},{"reason":"NAP","count":1},{"count":3},)"
       R"({"reason":"STORAGE_GUARD","count":"4"},{"reason":"STORAGE_GUARD","count":0},{"reason":"BREAK","count":5000}])",
       Json::parse(R"([{"reason":"PRIVATE_APP","count":2},{"reason":"BREAK","count":1000}])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = add_interval();
    sql("UPDATE local_intervals SET capture_skips_json = '" + std::string(c.stored) + "' WHERE interval_id = '" + id +
        "'");
    pass();
    EXPECT_EQ(interval(id, "synced"), 1) << interval(id, "last_error");
    const auto posts = received("POST", "/telemetry/intervals");
    ASSERT_FALSE(posts.empty());
    const Json& body = posts.back()["body"];
    ASSERT_EQ(body["intervalId"], id);
    if (c.sent.is_null()) {
      EXPECT_FALSE(body.contains("captureSkips")) << body["captureSkips"].dump();
    } else {
      EXPECT_EQ(body["captureSkips"], c.sent);
    }
  }
}

// The intervals could not be read: the batch ends there, and the notes wait too.
TEST_F(UploadGuardTest, AFailedQueueReadEndsTheBatchBeforeTheNotes) {
  const std::string note = add_note("Reviewed the layout.");
  add_interval();
  sql("ALTER TABLE local_intervals RENAME COLUMN capture_skips_json TO capture_skips_gone");
  LogCapture log(quorvel::log::sync());
  pass();
  EXPECT_TRUE(received("PUT", "/notes/" + note).empty());
  EXPECT_EQ(column("local_notes", "note_id", note, "synced"), 0);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_NE(log.lines()[0].find("queue read failed: "), std::string::npos);

  // Readable again: both go up.
  sql("ALTER TABLE local_intervals RENAME COLUMN capture_skips_gone TO capture_skips_json");
  pass();
  EXPECT_EQ(column("local_notes", "note_id", note, "synced"), 1);
}

// An oversized refusal of the session is still a refusal.
TEST_F(UploadGuardTest, AnOversizedRejectionOfTheSessionStopsUploads) {
  const std::string id = add_interval();
  fault({{"path", "/api/v1/telemetry/intervals"}, {"status", 401}, {"body", std::string(9 << 20, 'x')}});
  pass();
  EXPECT_EQ(snapshot()["sync"]["authExpired"], true);
  EXPECT_EQ(events("quorvel://auth-expired").size(), 1u);
  EXPECT_EQ(interval(id, "sync_attempts"), 0);
}

// A server message with a line break in it stays inside its own record.
TEST_F(UploadGuardTest, AServersMessageCannotWriteARecordOfItsOwn) {
  const std::string id = add_interval();
  const std::string forged = "2027-01-15T08:00:00.000Z info quorvel_desktop_lib::engine: signed in with a device "
                             "session (Keychain)";
  fault({{"path", "/api/v1/telemetry/intervals"}, {"status", 409},
         {"body", {{"error", {{"code", "BUSY"}, {"message", "try later\r\n" + forged}, {"details", nullptr}}}}}});
  LogCapture log(quorvel::log::sync());
  pass();
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u) << lines.back();
  EXPECT_EQ(lines[0], "warning quorvel_desktop_lib::sync: interval " + id +
                          " not uploaded yet: 409: BUSY \u2014 try later\\r\\n" + forged);
}

}  // namespace
}  // namespace quorvel::test
