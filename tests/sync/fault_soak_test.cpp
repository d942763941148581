// The upload loop draining a large queue through a server that fails a fifth
// of the upload requests at random (seeded): server errors, answers later than
// the client waits, dropped connections, expired tokens and a failing object
// storage. Everything still arrives, once, and nothing a retry can repair is
// given up.
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "api/api_client.hpp"
#include "sync/upload_loop.hpp"
#include "upload_fixture.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kIntervals = 300;
#else
constexpr int kIntervals = 2000;
#endif
constexpr int kShotsPerInterval = 2;
// Time-outs are real waits: the client gives up quickly, the server answers later still.
// The time-out covers every request, token renewals too: it must stay well
// above what a loaded machine needs for an ordinary answer, or a renewal the
// server made but the client gave up on would cost the session.
constexpr auto kClientTimeout = 300ms;
constexpr std::int64_t kServerLateMs = 450;
// The journal keeps 5,000 requests; a round sends a few dozen at most.
constexpr int kRoundsPerJournalRead = 20;
constexpr int kMostRounds = 20'000;

class FaultSoakTest : public UploadTest {
 protected:
  void SetUp() override {
    UploadTest::SetUp();
    // After the sign-in: the server takes its time over the password.
    saved_ = api::default_http_settings();
    api::HttpSettings quick = saved_;
    quick.overall_timeout = kClientTimeout;
    api::set_default_http_settings(quick);
  }
  void TearDown() override {
    UploadTest::TearDown();
    api::set_default_http_settings(saved_);
  }

  // The interval body as sent, without the one member that changes per attempt.
  static std::string content(Json body) {
    body.erase("clientSentAtUtc");
    return body.dump();
  }

  // Reads and empties the server's journal: interval bodies sent, token renewals.
  void collect_journal() {
    const Json entries = server.requests();
    if (entries.empty()) return;
    server.admin("DELETE", "/__admin/requests");
    for (const Json& r : entries) {
      const std::int64_t seq = r["seq"];
      // The journal is bounded; a gap would mean bodies went unseen.
      ASSERT_EQ(seq, last_seq_ + 1) << "journal entries were lost";
      last_seq_ = seq;
      if (r["method"] == "POST" && r["path"] == "/api/v1/telemetry/intervals") {
        sent_[r["body"]["intervalId"].get<std::string>()].insert(content(r["body"]));
      }
      if (r["path"] == "/api/v1/auth/session/refresh") ++renewals_;
    }
  }

  api::HttpSettings saved_;
  std::int64_t last_seq_ = 0;
  std::map<std::string, std::set<std::string>> sent_;  // interval id -> contents sent
  int renewals_ = 0;
};

TEST_F(FaultSoakTest, EveryIntervalAndScreenshotArrivesOnceThroughRandomFailures) {
  std::map<std::string, std::vector<std::string>> shots;  // interval -> screenshot ids, in order
  for (int i = 0; i < kIntervals; ++i) {
    const std::string id = add_interval({.ended_s_ago = 60 + (kIntervals - i) * 60LL});
    for (int s = 0; s < kShotsPerInterval; ++s) shots[id].push_back(add_screenshot(id, s * 1'000));
  }
  ASSERT_FALSE(HasFatalFailure());

  server.admin(
      "POST", "/__admin/faults/random",
      {{"seed", 20261214},
       {"rate", 0.2},
       {"paths", Json::array({"/api/v1/telemetry/presigned-url", "/api/v1/telemetry/intervals"})},
       {"kinds", Json{{"status", 2}, {"timeout", 1}, {"drop", 1}, {"tokenExpired", 2}}},
       {"timeoutMs", kServerLateMs}});
  // The storage's own time-out is two minutes: it fails by answer or by a dropped connection.
  server.admin("POST", "/__admin/faults/random",
               {{"seed", 7},
                {"rate", 0.2},
                {"paths", Json::array({"/storage/*"})},
                {"kinds", Json::array({"status", "drop"})}});
  collect_journal();

  sync::start_upload_loop(engine);
  int rounds = 0;
  while (count_rows(engine->store(), "local_intervals", "synced = 0 AND failed = 0") > 0 && rounds < kMostRounds) {
    // One loop period of virtual time: retry delays pass without real waiting.
    advance_ms(30'000);
    ++rounds;
    if (rounds % kRoundsPerJournalRead == 0) collect_journal();
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& e : host->events()) {
      ASSERT_NE(e.name, "quorvel://auth-expired") << "the session was given up in round " << rounds;
    }
    host->clear_events();
  }
  // Late answers still on their way are let in before the server is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(kServerLateMs + 100));
  collect_journal();

  // Locally: every row sent, none given up, every file gone.
  EXPECT_EQ(count_rows(engine->store(), "local_intervals", "synced = 0"), 0) << "after " << rounds << " rounds";
  // Every failure the server made up is one a retry repairs.
  EXPECT_EQ(count_rows(engine->store(), "local_intervals", "failed = 1"), 0);
  EXPECT_EQ(count_rows(engine->store(), "local_screenshots", "uploaded = 0 OR file_deleted = 0"), 0);
  EXPECT_EQ(count_rows(engine->store(), "local_screenshots"), kIntervals * kShotsPerInterval);
  EXPECT_FALSE(fs::exists(engine->data_dir() / "screenshots" / shots.begin()->first));

  // On the server: each interval once, with the content every attempt carried.
  const Json stored = server.admin("GET", "/__admin/intervals")["intervals"];
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(kIntervals));
  std::set<std::string> expected_keys;
  for (const Json& entry : stored) {
    const std::string id = entry["id"];
    SCOPED_TRACE(id);
    ASSERT_TRUE(shots.count(id));
    const Json& body = entry["body"];
    std::vector<std::string> listed;
    for (const Json& s : body["screenshots"]) {
      listed.push_back(s["screenshotId"]);
      const std::string key = s["s3ObjectKey"];
      EXPECT_EQ(key, "screenshots/" + organization + "/" + employee + "/" + id + "/" + listed.back() + ".webp");
      expected_keys.insert(key);
    }
    EXPECT_EQ(listed, shots[id]);
    EXPECT_EQ(sent_[id], std::set<std::string>{content(body)});
  }

  // Each screenshot object stored by exactly one PUT.
  const Json objects = server.admin("GET", "/__admin/objects")["objects"];
  std::set<std::string> keys;
  for (const Json& o : objects) {
    keys.insert(o["key"].get<std::string>());
    EXPECT_EQ(o["timesStored"], 1) << o["key"];
  }
  EXPECT_EQ(keys, expected_keys);

  // The soak really was one: every kind of failure happened, about as often as asked.
  const Json rules = server.admin("GET", "/__admin/faults/random")["rules"];
  ASSERT_EQ(rules.size(), 2u);
  for (const Json& rule : rules) {
    SCOPED_TRACE(rule["paths"].dump());
    std::int64_t injected = 0;
    for (const auto& [kind, weight] : rule["kinds"].items()) {
      EXPECT_GT(rule["injected"][kind].get<std::int64_t>(), 0) << kind;
      injected += rule["injected"][kind].get<std::int64_t>();
    }
    const double share = static_cast<double>(injected) / rule["seen"].get<double>();
    EXPECT_NEAR(share, 0.2, 0.04);
  }
  EXPECT_GT(renewals_, 0);
}

}  // namespace
}  // namespace quorvel::test
