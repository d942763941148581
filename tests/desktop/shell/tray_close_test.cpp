// Closing the real agent's window under Xvfb, with and without a tray host
// on its session bus: where the user sees no tray icon (no host, and no
// notification area for a status icon, as on stock GNOME), the first close
// says how to bring the window back before it goes; later closes, and any
// close where the icon shows, only hide it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "shell/status_notifier_watcher.hpp"
#include "support/child_process.hpp"
#include "support/test_programs.hpp"
#include "support/xvfb_server.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWindowTitle = "Quorvel Desktop Tracker";
constexpr const char* kNoticeTitle = "Quorvel keeps running";

bool visible(const XvfbServer& x, const std::string& title) {
  return x.run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}) == 0;
}

// Asks the window titled `title` to close, as a window manager's close
// button does (WM_DELETE_WINDOW); false when there is no such window.
bool ask_to_close(const XvfbServer& x, const std::string& title) {
  std::unique_ptr<Display, int (*)(Display*)> d(XOpenDisplay(x.display().c_str()), XCloseDisplay);
  if (!d) return false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d.get(), DefaultRootWindow(d.get()), &root, &parent, &children, &count) == 0) return false;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(d.get(), children[i], &name) != 0 && name != nullptr) {
      XWindowAttributes a{};
      if (title == name && XGetWindowAttributes(d.get(), children[i], &a) != 0 && a.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  if (found == 0) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = found;
  e.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d.get(), found, False, NoEventMask, &e);
  XSync(d.get(), False);
  return true;
}

TEST(TrayCloseTest, TheFirstCloseSaysHowToComeBackOnlyWhereNoTrayIconShows) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs a private session bus";
  struct Case {
    const char* what;
    bool host;
  };
  for (const Case c : {Case{"no tray host, no notification area", false}, Case{"a StatusNotifierItem host", true}}) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<StatusNotifierWatcher> host;
    if (c.host) {
      host = std::make_unique<StatusNotifierWatcher>();
      ASSERT_TRUE(host->owned());
    }
    // The host's bus is served between the checks, so the item can register.
    auto until = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
      if (host) return host->serve_until(done, limit);
      const auto deadline = std::chrono::steady_clock::now() + limit;
      while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
      }
      return true;
    };
    auto x = XvfbServer::start();
    ASSERT_NE(x, nullptr);
    const std::string app = test_program(QUORVEL_APP_PATH);
    auto agent = ChildProcess::start({app}, {{"DISPLAY", x->display()}});
    ASSERT_NE(agent, nullptr);
    ASSERT_TRUE(until([&] { return visible(*x, kWindowTitle); }, 60s)) << "the window did not come up";
    if (host) {
      ASSERT_TRUE(until([&] { return host->item().has_value(); }, 30s)) << "no item registered";
      // The app learns it is on the host from the registration's reply,
      // which the host sends after it has seen the item.
      until([] { return false; }, 1s);
    }

    ASSERT_TRUE(ask_to_close(*x, kWindowTitle));
    if (c.host) {
      EXPECT_TRUE(until([&] { return !visible(*x, kWindowTitle); }, 10s)) << "the window stayed";
      EXPECT_FALSE(visible(*x, kNoticeTitle));
    } else {
      ASSERT_TRUE(until([&] { return visible(*x, kNoticeTitle); }, 10s)) << "no notice on the first close";
      // Said before the window goes.
      EXPECT_TRUE(visible(*x, kWindowTitle));
      ASSERT_TRUE(ask_to_close(*x, kNoticeTitle));
      EXPECT_TRUE(until([&] { return !visible(*x, kWindowTitle) && !visible(*x, kNoticeTitle); }, 10s))
          << "the window or the notice stayed";
    }
    // Brought back by a second launch, the window's next close only hides it.
    auto second = ChildProcess::start({app}, {{"DISPLAY", x->display()}});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->wait_exit(30s), 0);
    ASSERT_TRUE(until([&] { return visible(*x, kWindowTitle); }, 10s)) << "the window did not come back";
    ASSERT_TRUE(ask_to_close(*x, kWindowTitle));
    EXPECT_TRUE(until([&] { return !visible(*x, kWindowTitle); }, 10s)) << "the window stayed";
    until([] { return false; }, 500ms);
    EXPECT_FALSE(visible(*x, kNoticeTitle)) << "told twice";
    // The agent still runs after every close.
    EXPECT_FALSE(agent->wait_exit(0ms).has_value());
    agent.reset();
  }
}

}  // namespace
}  // namespace quorvel::test
