// The window in front under a real window manager (openbox): the test's
// windows are mapped, framed and activated by the manager, which keeps
// _NET_ACTIVE_WINDOW as on a user's desktop.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/x11_foreground.hpp"
#include "support/child_process.hpp"
#include "support/xvfb_server.hpp"
#include "test_windows.hpp"
#include "window_manager.hpp"

namespace quorvel::test {
namespace {

class ManagedForegroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = XvfbServer::start();
    ASSERT_NE(server, nullptr);
    home = std::filesystem::temp_directory_path() / ("managed-foreground-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    manager = WindowManager::start(server->display(), home.string());
    ASSERT_NE(manager, nullptr);
    windows = std::make_unique<TestWindows>(server->display());
    ASSERT_TRUE(windows->ok());
  }
  void TearDown() override {
    windows.reset();
    manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }

  host::X11Foreground read() { return host::read_x11_foreground(server->display().c_str(), own_pid); }
  // Maps the window and has the manager bring it to the front.
  void bring_to_front(xcb_window_t w) {
    windows->map(w);
    windows->request_activation(w);
    ASSERT_TRUE(windows->wait_until_active(w));
  }

  const std::uint32_t own_pid = static_cast<std::uint32_t>(::getpid());
  std::unique_ptr<XvfbServer> server;
  std::filesystem::path home;
  std::unique_ptr<WindowManager> manager;
  std::unique_ptr<TestWindows> windows;
};

TEST_F(ManagedForegroundTest, TheWindowTheManagerActivatedGivesItsClassAndTitle) {
  struct Case {
    const char* name;
    std::string wm_class;
    std::optional<std::string> net_name, wm_name;
    bool ours;         // _NET_WM_PID is our own pid, else `pid`
    std::uint32_t pid;  // 0: no _NET_WM_PID at all
    std::optional<std::string> app, title;
  };
  const Case cases[] = {
      {"the UTF-8 title before the Latin-1 name", std::string("gedit\0Gedit\0", 12),
       "\xC3\x9C" "bersicht \xE2\x80\x93 \xE6\x96\x87\xE5\xAD\x97.txt", "Ubersicht", false, 777, "Gedit",
       "\xC3\x9C" "bersicht \xE2\x80\x93 \xE6\x96\x87\xE5\xAD\x97.txt"},
      {"only a Latin-1 WM_NAME", std::string("xterm\0XTerm\0", 12), std::nullopt, " Caf\xE9 cr\xE8me \xB7 vi ", false,
       778, "XTerm", "Caf\xC3\xA9 cr\xC3\xA8me \xC2\xB7 vi"},
      {"no _NET_WM_PID", std::string("mousepad\0Mousepad\0", 18), "todo.md", std::nullopt, false, 0, "Mousepad",
       "todo.md"},
      {"our own window", std::string("quorvel\0Quorvel-desktop\0", 24), "Tracking", std::nullopt, true, 0, "Quorvel",
       "Quorvel Desktop Tracker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const xcb_window_t w = windows->app_window(c.wm_class, c.net_name, c.wm_name, c.ours ? own_pid : c.pid);
    bring_to_front(w);
    const host::X11Foreground front = read();
    EXPECT_EQ(front.app, c.app);
    EXPECT_EQ(front.title, c.title);
  }
}

// An X Toolkit program names its window only in WM_NAME, in Latin-1 when the
// title fits, and sets no _NET_WM_PID; openbox puts its new window in front.
TEST_F(ManagedForegroundTest, ARealToolkitWindowGivesItsLatin1Name) {
  const std::string title = "Caf\xC3\xA9 cr\xC3\xA8me \xC2\xB7 vi";
  const auto program = ChildProcess::start({"sh", "-c", R"(exec "$@" 2>/dev/null)", "sh", "xmessage", "-title", title,
                                            "A window of a real X client."},
                                           {{"DISPLAY", server->display()}, {"LC_ALL", "C.UTF-8"}});
  ASSERT_NE(program, nullptr);
  host::X11Foreground front;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (front.app != "Xmessage" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    front = read();
  }
  ASSERT_EQ(front.app, "Xmessage") << "xmessage never came to the front";
  EXPECT_EQ(front.title, title);
}

TEST_F(ManagedForegroundTest, NoWindowInFrontOrAClosedOneGivesNothing) {
  const auto expect_nothing = [this] {
    const host::X11Foreground front = read();
    EXPECT_FALSE(front.app);
    EXPECT_FALSE(front.title);
  };
  {
    SCOPED_TRACE("no window yet");
    expect_nothing();
  }
  const xcb_window_t editor = windows->app_window(std::string("gedit\0Gedit\0", 12), "plan.txt", std::nullopt, 501);
  const xcb_window_t term = windows->app_window(std::string("xterm\0XTerm\0", 12), "make", std::nullopt, 502);
  bring_to_front(editor);
  bring_to_front(term);
  {
    SCOPED_TRACE("closed right after activation, before the manager noticed");
    manager->freeze();
    windows->destroy(term);
    const auto still_named = windows->active_window();
    expect_nothing();
    manager->thaw();
    ASSERT_EQ(still_named, term);  // the read met the stale window, not a change
  }
  {
    SCOPED_TRACE("the manager gave the front back to the window before");
    ASSERT_TRUE(windows->wait_until_active(editor));
    const host::X11Foreground front = read();
    EXPECT_EQ(front.app, "Gedit");
    EXPECT_EQ(front.title, "plan.txt");
  }
  {
    // Openbox leaves the root naming the window when nothing is left to
    // take the front.
    SCOPED_TRACE("the last window closed");
    windows->destroy(editor);
    ASSERT_TRUE(windows->wait_until_unlisted(editor));
    expect_nothing();
  }
}

}  // namespace
}  // namespace quorvel::test
