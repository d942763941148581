// The real agent under Xvfb on a private session bus that has a tray host:
// its item and menu as the host sees them over D-Bus, the toggle, a second
// launch, a second process on the same queue, and "Quit Quorvel".
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/command_registry.hpp"
#include "db/data_dir.hpp"
#include "engine/startup.hpp"
#include "host/simulated_host.hpp"
#include "runtime/virtual_scheduler.hpp"
#include "shell/status_notifier_watcher.hpp"
#include "store/store_test_support.hpp"
#include "support/child_process.hpp"
#include "support/devserver_process.hpp"
#include "support/test_programs.hpp"
#include "support/xvfb_server.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWebsiteRelaunch = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11";

// Signs the data directory in against the server, with the policy accepted
// and a last selection, as a user would have left it; then lets it go.
void sign_in_as_a_user_left_it(const std::filesystem::path& data_dir, const std::string& server) {
  // The server's tokens live on the real clock.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  auto clock = std::make_shared<runtime::VirtualClock>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  auto scheduler = std::make_shared<runtime::VirtualScheduler>(clock);
  auto started = engine::start_engine({.data_dir = data_dir,
                                       .host = std::make_shared<host::SimulatedHost>(clock),
                                       .monitor = std::make_shared<activity::ActivityMonitor>(0),
                                       .scheduler = scheduler});
  ASSERT_TRUE(started.ok()) << started.error();
  auto engine = std::move(started).value();
  const auto registry = commands::make_command_registry();
  auto reply = registry.dispatch("login", {{"apiBase", server}, {"email", kDemoEmail}, {"password", kDemoPassword}},
                                 engine);
  ASSERT_EQ(reply.kind, commands::Reply::Kind::Ok) << reply.value.dump();
  const Json policy = reply.value["policy"];
  if (policy["requiresAcknowledgement"] == true) {
    reply = registry.dispatch("acknowledge_policy", {{"policyVersion", policy["version"]}}, engine);
    ASSERT_EQ(reply.kind, commands::Reply::Kind::Ok) << reply.value.dump();
  }
  ASSERT_TRUE(engine->store().kv_set("last_selection", Json{{"projectId", kWebsiteRelaunch}}.dump()).ok());
  scheduler->stop();
}

bool window_visible(const XvfbServer& x) {
  return x.run({"xdotool", "search", "--onlyvisible", "--name", "^Quorvel Desktop Tracker$"}) == 0;
}

std::vector<std::string> texts(const std::vector<MenuEntry>& menu) {
  std::vector<std::string> out;
  for (const MenuEntry& e : menu) out.push_back(e.type == "separator" ? "-" : e.label);
  return out;
}

std::optional<MenuEntry> entry(const std::vector<MenuEntry>& menu, std::size_t index) {
  return index < menu.size() ? std::optional(menu[index]) : std::nullopt;
}

TEST(TrayAppTest, TheHostSeesTheItemAndItsMenuTheToggleTracksAndQuitClosesTheInterval) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs a private session bus";
  DevServer server;
  ASSERT_TRUE(server.running());
  auto data_dir = db::resolve_data_dir();
  ASSERT_TRUE(data_dir.ok());
  sign_in_as_a_user_left_it(*data_dir, server.url());

  StatusNotifierWatcher host;
  ASSERT_TRUE(host.owned());
  auto x = XvfbServer::start();
  ASSERT_NE(x, nullptr);
  const std::string app = test_program(QUORVEL_APP_PATH);
  auto agent = ChildProcess::start({app, "--autostart"}, {{"DISPLAY", x->display()}});
  ASSERT_NE(agent, nullptr);

  ASSERT_TRUE(host.serve_until([&] { return host.item().has_value(); }, 60s)) << "no item registered";
  GVariant* id = host.item_property("Id");
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(g_variant_get_string(id, nullptr), "quorvel");
  g_variant_unref(id);

  // Signed in and stopped, once the refresher's first pass is through.
  std::vector<MenuEntry> menu;
  EXPECT_TRUE(host.serve_until([&] { return entry(menu = host.menu(), 0).value_or(MenuEntry{}).label == "Not tracking"; },
                               20s));
  EXPECT_EQ(texts(menu), (std::vector<std::string>{"Not tracking", "-", "Start timer", "Open Quorvel", "-",
                                                     "Quit Quorvel"}));
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_TRUE(menu[2].enabled);
  // Started for the autostart entry: the window stays hidden.
  EXPECT_FALSE(window_visible(*x));

  // Any other launch, with or without the autostart argument, shows the
  // running agent's window and ends with status 0.
  auto second = ChildProcess::start({app}, {{"DISPLAY", x->display()}});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->wait_exit(30s), 0);
  EXPECT_TRUE(host.serve_until([&] { return window_visible(*x); }, 10s)) << "the window did not come up";

  // Nothing else may work on the running agent's queue.
  EXPECT_NE(run_command({test_program(QUORVEL_SIM_PATH), "--data-dir", data_dir->string()}), 0);

  ASSERT_TRUE(host.click(menu[2].id));
  EXPECT_TRUE(host.serve_until([&] { return entry(menu = host.menu(), 0).value_or(MenuEntry{}).label.rfind("Tracking 0:00:", 0) == 0; },
                               20s))
      << "the timer did not start: " << (menu.empty() ? "" : menu[0].label);
  EXPECT_EQ(entry(menu, 2).value_or(MenuEntry{}).label, "Stop timer");
  GVariant* title = host.item_property("Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(std::string(g_variant_get_string(title, nullptr)).rfind("Quorvel \u2014 Tracking 0:00:", 0), 0u);
  g_variant_unref(title);
  host.serve_until([] { return false; }, 2s);

  ASSERT_TRUE(host.click(menu[5].id));
  std::optional<int> status;
  EXPECT_TRUE(host.serve_until([&] { return (status = agent->wait_exit(0ms)).has_value(); }, 30s));
  EXPECT_EQ(status, 0);

  const auto queue = *data_dir / db::kQueueFileName;
  EXPECT_EQ(query_int_raw(queue, "SELECT COUNT(*) FROM local_intervals"), 1);
  EXPECT_EQ(query_int_raw(queue, "SELECT COUNT(*) FROM local_intervals WHERE is_open = 0 AND total_seconds >= 1"), 1);
}

}  // namespace
}  // namespace quorvel::test
