// When the update checker asks the server, and what the snapshot shows of it.
#include "update_fixture.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

Json nothing() { return update_json(std::nullopt, false, false, std::nullopt); }

TEST_F(UpdateTest, SignedOutNothingIsAskedAndTheFirstPassAfterSignInChecks) {
  publish_good();
  start_checker();
  advance_ms(0);
  EXPECT_EQ(ok("install_update")["update"], nothing());
  advance_ms(120'000);
  EXPECT_EQ(checks(), 0u);
  EXPECT_EQ(update_status(), nothing());

  sign_in();
  advance_ms(59'000);
  EXPECT_EQ(checks(), 0u);
  // The last check's time stayed unset: no six-hour wait after signing in.
  advance_ms(1'000);
  EXPECT_EQ(checks(), 1u);
  const Json request = received("GET", "/agent/updates/linux/x86_64/1.3.0")[0];
  EXPECT_EQ(request["authorization"], false);
  EXPECT_EQ(restarted_with.size(), 1u);
}

// The commands that make the timer busy, in order.
class UpdateWhileBusyTest : public UpdateTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UpdateWhileBusyTest, FoundWhileTheTimerIsBusyItWaitsAndInstallsOnceTheTimerStops) {
  sign_in();
  for (const std::string& command : GetParam()) {
    ok(command, command == "start_timer" ? Json{{"projectId", kWebsite}, {"taskId", nullptr}} : Json::object());
  }
  publish_good();
  start_checker();
  advance_ms(0);
  EXPECT_EQ(update_status(), update_json(kReleaseVersion, true, false, std::nullopt));
  advance_ms(180'000);
  EXPECT_EQ(update_status(), update_json(kReleaseVersion, true, false, std::nullopt));
  EXPECT_EQ(downloads(), 0u);
  EXPECT_EQ(read_file(appimage), "the running agent");

  ok("stop_timer");
  advance_ms(0);
  EXPECT_EQ(downloads(), 1u);
  EXPECT_EQ(read_file(appimage), kNewAgent);
  ASSERT_EQ(restarted_with.size(), 1u);
  EXPECT_EQ(update_at_restart, update_json(kReleaseVersion, false, true, std::nullopt));
}

INSTANTIATE_TEST_SUITE_P(Busy, UpdateWhileBusyTest,
                         ::testing::Values(std::vector<std::string>{"start_timer"},
                                           std::vector<std::string>{"start_timer", "take_break"}));

TEST_F(UpdateTest, ChecksEverySixHoursAndAtOnceWhenAskedHoweverOftenTheUserClicks) {
  sign_in();
  start_checker();
  advance_ms(0);
  EXPECT_EQ(checks(), 1u);
  // Two clicks before the checker runs: one check.
  ok("install_update");
  ok("install_update");
  advance_ms(0);
  EXPECT_EQ(checks(), 2u);
  advance_ms(60'000);
  EXPECT_EQ(checks(), 2u);
  // A click inside the six hours checks at once; the six hours count from it.
  ok("install_update");
  advance_ms(0);
  EXPECT_EQ(checks(), 3u);
  advance_ms(21'600'000 - 60'000);
  EXPECT_EQ(checks(), 3u);
  advance_ms(60'000);
  EXPECT_EQ(checks(), 4u);
  EXPECT_EQ(update_status(), nothing());
}

TEST_F(UpdateTest, AVersionNotAboveOursIsNoUpdate) {
  sign_in();
  start_checker();
  for (const char* version : {"1.3.0", "1.2.9", "0.9.0"}) {
    SCOPED_TRACE(version);
    // The devserver compares too; a fault stands for a server that does not.
    fault({{"path", "/api/v1/agent/updates/*"},
           {"status", 200},
           {"body", {{"version", version}, {"url", server.url() + "/downloads/x"}, {"signature", sign(kNewAgent)}}}});
    ok("install_update");
    advance_ms(0);
    EXPECT_EQ(update_status(), nothing());
  }
  EXPECT_EQ(read_file(appimage), "the running agent");
  EXPECT_TRUE(restarted_with.empty());
  // A newer one is shown, and a later answer of nothing takes it back.
  publish_good();
  ok("install_update");
  advance_ms(0);
  EXPECT_EQ(update_status()["available"], kReleaseVersion);
  server.admin("DELETE", "/__admin/release");
  ok("install_update");
  advance_ms(0);
  EXPECT_TRUE(update_status()["available"].is_null());
}

TEST_F(UpdateTest, AFailedCheckShowsOnlyWhenTheUserAskedForIt) {
  struct Case {
    const char* name;
    Json fault;
    std::string error;  // the beginning of the shown text
  };
  const Case cases[] = {
      {"server error", {{"status", 500}}, "the update server answered with status 500"},
      {"not JSON", {{"status", 200}, {"body", "<html>maintenance</html>"}},
       "the update description is not valid JSON"},
      {"no answer", {{"drop", true}}, ""},
  };
  sign_in();
  LogCapture captured(log::shell());
  start_checker();
  advance_ms(0);  // the first, unrequested check
  Json shown = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json rule = c.fault;
    rule["path"] = "/api/v1/agent/updates/*";
    rule["count"] = 1;
    // Unasked, six hours later: logged only.
    fault(rule);
    advance_ms(21'600'000);
    EXPECT_EQ(update_status()["error"], shown);
    EXPECT_TRUE(update_status()["available"].is_null());
    // Asked: shown.
    fault(rule);
    ok("install_update");
    advance_ms(0);
    const Json u = update_status();
    EXPECT_EQ(u["installing"], false);
    ASSERT_TRUE(u["error"].is_string());
    const std::string error = u["error"];
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    // The next attempt's success leaves the text until an installation begins.
    ok("install_update");
    advance_ms(0);
    EXPECT_EQ(update_status()["error"], error);
    shown = error;
  }
  std::size_t logged = 0;
  for (const std::string& line : captured.lines()) logged += line.find("update check failed: ") != std::string::npos;
  EXPECT_EQ(logged, 6u);
}

}  // namespace
}  // namespace quorvel::test
