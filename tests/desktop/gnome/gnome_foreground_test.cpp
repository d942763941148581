#include <signal.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "gnome_session_fixture.hpp"
#include "host/gnome_foreground.hpp"
#include "shell_bus.hpp"
#include "support/child_process.hpp"

namespace quorvel::host {
namespace {

using namespace std::chrono_literals;
using engine::ForegroundWindow;

// One of the test's GTK windows on the shell, with its process id.
struct TestWindow {
  std::unique_ptr<test::ChildProcess> process;
  std::uint32_t pid = 0;
};

TestWindow open_window(const test::GnomeShellSession& shell, const std::string& app_id, const std::string& title,
                       const std::string& next_title = {}) {
  TestWindow w;
  std::vector<std::string> argv = {test::test_window_program(), app_id, title};
  if (!next_title.empty()) argv.push_back(next_title);
  w.process = test::ChildProcess::start(argv, shell.client_env());
  if (!w.process) return w;
  const auto line = w.process->read_line(10s);
  if (line && line->rfind("shown ", 0) == 0) w.pid = static_cast<std::uint32_t>(std::stoul(line->substr(6)));
  return w;
}

bool is(const ForegroundWindow& w, const std::optional<std::string>& app, const std::optional<std::string>& title) {
  return w.app == app && w.title == title;
}

std::string describe(const ForegroundWindow& w) {
  return "app=" + w.app.value_or("(none)") + " title=" + w.title.value_or("(none)");
}

// FocusChanged as the extension sends it, gathered on the test's thread.
struct FocusSignals {
  std::mutex mutex;
  std::vector<ShellFocus> seen;
  bool contains(const std::string& app_id, const std::string& title, std::uint32_t pid) {
    std::lock_guard lock(mutex);
    for (const auto& f : seen) {
      if (f.app_id == app_id && f.title == title && f.pid == pid) return true;
    }
    return false;
  }
};

void on_focus_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* args,
                     gpointer data) {
  auto* signals = static_cast<FocusSignals*>(data);
  const gchar* app_id = nullptr;
  const gchar* title = nullptr;
  guint32 pid = 0;
  g_variant_get(args, "(&s&su)", &app_id, &title, &pid);
  std::lock_guard lock(signals->mutex);
  signals->seen.push_back({app_id, title, pid});
}

class GnomeForegroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GnomeShellOptions options;
    options.extensions = {test::quorvel_extension_dir(), test::test_extension_dir()};
    options.bus_names = {kShellExtensionBusName, "com.pembra.Quorvel.ShellTest"};
    shell_ = test::start_shell(options);
    ASSERT_NE(shell_, nullptr);
    bus_ = std::make_unique<test::ShellBus>(shell_->bus_address());
    ASSERT_TRUE(bus_->connected()) << bus_->last_error();
    // The headless shell starts in the overview, where windows get no focus.
    ASSERT_TRUE(bus_->hide_overview()) << bus_->last_error();
  }

  // Brings the window to the front through the test helper extension.
  void activate(const TestWindow& w) {
    ASSERT_TRUE(test::eventually([&] { return bus_->activate_pid(w.pid); }, 5s)) << "no window of pid " << w.pid;
  }

  std::unique_ptr<test::GnomeShellSession> shell_;
  std::unique_ptr<test::ShellBus> bus_;
};

TEST_F(GnomeForegroundTest, ExtensionReportsAppIdTitleAndPidAndSignalsEachChange) {
  FocusSignals signals;
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus_->connection(), kShellExtensionBusName, "com.pembra.Quorvel.Shell1", "FocusChanged",
      "/com/pembra/Quorvel/Shell", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_focus_signal, &signals, nullptr);
  TestWindow a = open_window(*shell_, "com.pembra.QuorvelTestA", "Alpha window", "Alpha renamed");
  TestWindow b = open_window(*shell_, "com.pembra.QuorvelTestB", "Beta window");
  ASSERT_NE(a.pid, 0u);
  ASSERT_NE(b.pid, 0u);

  activate(a);
  EXPECT_TRUE(test::eventually([&] { return signals.contains("com.pembra.QuorvelTestA", "Alpha window", a.pid); }));
  activate(b);
  EXPECT_TRUE(test::eventually([&] { return signals.contains("com.pembra.QuorvelTestB", "Beta window", b.pid); }));
  activate(a);
  kill(static_cast<pid_t>(a.pid), SIGUSR1);
  EXPECT_TRUE(test::eventually([&] { return signals.contains("com.pembra.QuorvelTestA", "Alpha renamed", a.pid); }));

  // GetFocus answers the same as the last signal.
  auto reply = bus_->call(kShellExtensionBusName, "/com/pembra/Quorvel/Shell", "com.pembra.Quorvel.Shell1", "GetFocus");
  ASSERT_TRUE(reply) << bus_->last_error();
  const gchar* app_id = nullptr;
  const gchar* title = nullptr;
  guint32 pid = 0;
  g_variant_get(*reply, "(&s&su)", &app_id, &title, &pid);
  EXPECT_STREQ(app_id, "com.pembra.QuorvelTestA");
  EXPECT_STREQ(title, "Alpha renamed");
  EXPECT_EQ(pid, a.pid);
  g_variant_unref(*reply);
  g_dbus_connection_signal_unsubscribe(bus_->connection(), subscription);
}

TEST_F(GnomeForegroundTest, CurrentFollowsFocusAndTitlesWithTheX11Rules) {
  auto connected = GnomeForeground::connect(shell_->bus_address());
  ASSERT_TRUE(connected) << connected.error();
  GnomeForeground& foreground = *connected.value();

  const std::string long_title(1100, 'x');
  TestWindow a = open_window(*shell_, "com.pembra.QuorvelTestA", "  Alpha window\t", " " + long_title + " ");
  TestWindow own = open_window(*shell_, "com.pembra.quorvel", "Whatever the page says");
  ASSERT_NE(a.pid, 0u);
  ASSERT_NE(own.pid, 0u);

  activate(a);
  EXPECT_TRUE(test::eventually([&] { return is(foreground.current(), "com.pembra.QuorvelTestA", "Alpha window"); }))
      << describe(foreground.current());
  kill(static_cast<pid_t>(a.pid), SIGUSR1);
  EXPECT_TRUE(test::eventually(
      [&] { return is(foreground.current(), "com.pembra.QuorvelTestA", std::string(1024, 'x')); }))
      << describe(foreground.current());

  // Our own window (app id com.pembra.quorvel) reads as on X11.
  activate(own);
  EXPECT_TRUE(test::eventually([&] { return is(foreground.current(), "Quorvel", "Quorvel Desktop Tracker"); }))
      << describe(foreground.current());

  // A closed window is no longer in front.
  own.process.reset();
  EXPECT_TRUE(test::eventually([&] { return foreground.current().app != "Quorvel"; }))
      << describe(foreground.current());
}

TEST(GnomeForegroundMissingTest, WithoutTheExtensionConnectSaysHowToTurnItOn) {
  auto shell = test::start_shell({});
  ASSERT_NE(shell, nullptr);
  auto connected = GnomeForeground::connect(shell->bus_address());
  ASSERT_FALSE(connected);
  const std::string& text = connected.error();
  EXPECT_NE(text.find("Quorvel GNOME Shell extension is missing or disabled"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Extensions\""), std::string::npos) << text;
  EXPECT_NE(text.find("log out"), std::string::npos) << text;
}

TEST(ShellFocusNamesTest, TextsAreTrimmedAndCutAndOurOwnWindowIsQuorvel) {
  const std::uint32_t own = 4242;
  EXPECT_TRUE(is(foreground_of({"org.gnome.TextEditor", "  notes.txt \n", 17}, own), "org.gnome.TextEditor",
                 "notes.txt"));
  EXPECT_TRUE(is(foreground_of({"", "", 0}, own), std::nullopt, std::nullopt));
  EXPECT_TRUE(is(foreground_of({"   ", "\t", 17}, own), std::nullopt, std::nullopt));
  EXPECT_EQ(foreground_of({std::string(300, 'a'), "t", 17}, own).app, std::string(256, 'a'));
  // By pid even when the app id is something else (a launcher's wrapper).
  EXPECT_TRUE(is(foreground_of({"python3", "page", own}, own), "Quorvel", "Quorvel Desktop Tracker"));
  EXPECT_TRUE(is(foreground_of({"com.pembra.quorvel", "page", 99}, own), "Quorvel", "Quorvel Desktop Tracker"));
  // pid 0 is unknown, never ours.
  EXPECT_TRUE(is(foreground_of({"foot", "shell", 0}, 0), "foot", "shell"));
}

}  // namespace
}  // namespace quorvel::host
