// Sign-in, the project list, browser sign-in, the timer and restarts through
// the simulator's request lines, against the devserver.
#include <gtest/gtest.h>

#include "sim_driver.hpp"
#include "store/store_test_support.hpp"
#include "support/devserver_process.hpp"

namespace quorvel::test {
namespace {

class AccountSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running());
    ASSERT_EQ(driver.start(), std::nullopt);
  }

  // The reply to one request; the lines it printed before are kept in `lines`.
  Json send(Json request) {
    request["id"] = ++next_id;
    lines.clear();
    driver.handle_line(request.dump());
    if (lines.empty()) {
      ADD_FAILURE() << "no reply to " << request.dump();
      return Json();
    }
    return lines.back();
  }
  Json command(const std::string& name, const Json& args = Json::object()) {
    const Json reply = send({{"cmd", name}, {"args", args}});
    EXPECT_TRUE(reply.contains("ok")) << name << ": " << reply.dump();
    return reply.value("ok", Json());
  }
  std::vector<Json> events(const std::string& name) const {
    std::vector<Json> out;
    for (const Json& l : lines) {
      if (l.contains("event") && l["event"] == name) out.push_back(l["payload"]);
    }
    return out;
  }

  DevServer server;
  TempDir dir;
  std::vector<Json> lines;
  int next_id = 0;
  sim::SimDriver driver{dir.path(), 1'800'000'000'000, sim::EventFilter::NoTick,
                        [this](const std::string& l) { lines.push_back(Json::parse(l)); }};
};

TEST_F(AccountSimTest, PasswordSignInProjectsAndSignOut) {
  const Json signed_in = command("login", {{"apiBase", server.url() + "/"}, {"email", kDemoEmail},
                                           {"password", kDemoPassword}});
  EXPECT_EQ(signed_in["signedIn"], true);
  EXPECT_EQ(signed_in["apiBase"], server.url());
  EXPECT_EQ(command("list_projects").size(), 3u);

  // A restart finds the session and the cached policy, then revalidates.
  server.admin("DELETE", "/__admin/requests");
  EXPECT_TRUE(send({{"sim", "restart"}, {"clean", true}}).contains("ok"));
  const Json restored = command("get_state");
  EXPECT_EQ(restored["signedIn"], true);
  EXPECT_EQ(restored["user"], signed_in["user"]);
  std::size_t me = 0;
  for (const Json& r : server.requests()) me += r["path"] == "/api/v1/auth/me";
  EXPECT_EQ(me, 1u);

  EXPECT_EQ(command("logout")["signedIn"], false);
  const Json error = send({{"cmd", "list_projects"}, {"args", Json::object()}});
  EXPECT_EQ(error["error"]["code"], "UNAUTHORIZED");
}

TEST_F(AccountSimTest, BrowserSignInCompletesOnVirtualTime) {
  const Json started = command("start_device_link", {{"apiBase", server.url()}});
  ASSERT_EQ(started["deviceLink"]["status"], "PENDING");
  server.admin("POST", "/__admin/device-codes/approve", {{"userCode", started["deviceLink"]["userCode"]}});

  // The server's interval is 5 seconds: nothing happens before the first poll.
  send({{"sim", "advance"}, {"seconds", 4}});
  EXPECT_TRUE(events("quorvel://device-link").empty());
  send({{"sim", "advance"}, {"seconds", 1}});
  EXPECT_EQ(events("quorvel://device-link"), (std::vector<Json>{Json{{"status", "SIGNED_IN"}}}));
  const Json state = command("get_state");
  EXPECT_EQ(state["signedIn"], true);
  EXPECT_EQ(state["deviceSession"], true);
  EXPECT_TRUE(state["deviceLink"].is_null());
}

TEST_F(AccountSimTest, TheTimerRunsOnVirtualTimeThroughClockChangesAndRestarts) {
  command("login", {{"apiBase", server.url()}, {"email", kDemoEmail}, {"password", kDemoPassword}});
  const Json start_args = {{"projectId", "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11"}, {"taskId", nullptr}};
  EXPECT_EQ(command("start_timer", start_args)["tracking"], true);
  send({{"sim", "input"}, {"kind", "key"}, {"count", 5}});
  send({{"sim", "advance"}, {"seconds", 30}});
  EXPECT_EQ(command("get_state")["currentSlot"]["keystrokesCount"], 5);

  const std::filesystem::path queue = dir.path() / "quorvel-queue.sqlite3";
  const auto rows = [&](const std::string& where) {
    return query_int_raw(queue, "SELECT COUNT(*) FROM local_intervals WHERE " + where);
  };
  // A clock set back and a suspend each close the segment and open the next.
  send({{"sim", "wall_jump"}, {"seconds", -3600}});
  send({{"sim", "advance"}, {"seconds", 5}});
  send({{"sim", "suspend"}, {"seconds", 300}});
  send({{"sim", "advance"}, {"seconds", 1}});
  EXPECT_EQ(command("get_state")["tracking"], true);
  EXPECT_EQ(rows("is_open = 0"), 2);
  EXPECT_EQ(rows("is_open = 1"), 1);

  // Quitting closes the open row; a kill leaves it to the next start-up.
  EXPECT_TRUE(send({{"sim", "restart"}, {"clean", true}}).contains("ok"));
  EXPECT_EQ(command("get_state")["tracking"], false);
  EXPECT_EQ(rows("is_open = 1"), 0);
  EXPECT_EQ(rows("1"), 3);
  EXPECT_EQ(command("start_timer", start_args)["tracking"], true);
  send({{"sim", "advance"}, {"seconds", 45}});
  EXPECT_TRUE(send({{"sim", "restart"}, {"clean", false}}).contains("ok"));
  EXPECT_EQ(rows("is_open = 1"), 0);
  // Closed at its last save, 30 s in.
  EXPECT_EQ(rows("total_seconds = 30"), 1);
}

TEST_F(AccountSimTest, TheTrayFollowsTheTimerAndItsToggleStartsOnTheLastSelection) {
  const auto tray = [&] { return send({{"sim", "tray"}}).value("ok", Json()); };
  EXPECT_EQ(tray(), (Json{{"status", "Signed out"}, {"toggle", "Start timer"}, {"toggleEnabled", false},
                          {"tooltip", "Quorvel \u2014 Signed out"}}));
  command("login", {{"apiBase", server.url()}, {"email", kDemoEmail}, {"password", kDemoPassword}});
  // No project chosen yet: nothing starts and the window would be shown.
  EXPECT_EQ(send({{"sim", "tray_toggle"}})["ok"]["showWindow"], true);
  EXPECT_EQ(tray()["status"], "Not tracking");

  command("start_timer", {{"projectId", "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11"}, {"taskId", nullptr}});
  send({{"sim", "advance"}, {"seconds", 63}});
  EXPECT_EQ(tray(), (Json{{"status", "Tracking 0:01:03"}, {"toggle", "Stop timer"}, {"toggleEnabled", true},
                          {"tooltip", "Quorvel \u2014 Tracking 0:01:03"}}));
  EXPECT_EQ(send({{"sim", "tray_toggle"}})["ok"]["showWindow"], false);
  EXPECT_EQ(command("get_state")["tracking"], false);
  EXPECT_EQ(send({{"sim", "tray_toggle"}})["ok"]["showWindow"], false);
  EXPECT_EQ(command("get_state")["projectId"], "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11");
}

TEST_F(AccountSimTest, ScreenshotsOfEveryMonitorAtTheSlotsMoments) {
  command("login", {{"apiBase", server.url()}, {"email", kDemoEmail}, {"password", kDemoPassword}});
  send({{"sim", "monitors"},
        {"monitors", {{{"width", 320}, {"height", 200}, {"color", "#336699"}},
                      {{"width", 160}, {"height", 100}, {"color", "#aa3300"}}}}});
  send({{"sim", "foreground"}, {"app", "Editor"}, {"title", "Quarterly report"}});
  const Json policy = command("get_state")["policy"]["policy"];
  const int most = policy["screenshotsPerSlot"], least = policy["screenshotsPerSlotMin"];
  ASSERT_GT(most, 0);
  EXPECT_EQ(command("start_timer", {{"projectId", "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11"}, {"taskId", nullptr}})
                ["tracking"],
            true);
  // Three whole slots from the slot boundary the simulator starts on.
  std::vector<Json> shots;
  for (int minute = 0; minute < 30; ++minute) {
    send({{"sim", "input"}, {"kind", "key"}, {"count", 1}});
    send({{"sim", "advance"}, {"seconds", 60}});
    for (Json& e : events("quorvel://screenshot")) shots.push_back(std::move(e));
  }
  EXPECT_GE(static_cast<int>(shots.size()), 3 * std::min(least, most));
  EXPECT_LE(static_cast<int>(shots.size()), 3 * most);
  for (const Json& e : shots) {
    EXPECT_EQ(e["monitorCount"], 2);
    EXPECT_EQ(e["activeAppName"], "Editor");
  }
  EXPECT_EQ(command("get_state")["lastScreenshot"], shots.back());
}

}  // namespace
}  // namespace quorvel::test
