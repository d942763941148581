// The window in front on a real X server: windows made by the test with the
// properties a window manager and the applications would set.
#include "host/x11_foreground.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/xvfb_server.hpp"

namespace quorvel::test {
namespace {

class Desktop {
 public:
  explicit Desktop(const std::string& display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
  }
  ~Desktop() { xcb_disconnect(conn_); }
  bool ok() const { return xcb_connection_has_error(conn_) == 0; }

  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  xcb_window_t window() {
    const xcb_window_t w = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    return w;
  }
  void set(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& bytes) {
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<std::uint32_t>(bytes.size()),
                        bytes.data());
  }
  void set32(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint32_t value) {
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, property, type, 32, 1, &value);
  }
  void activate(xcb_window_t w) {
    set32(root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, w);
    sync();
  }
  void destroy(xcb_window_t w) {
    xcb_destroy_window(conn_, w);
    sync();
  }
  void sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

  // A window as an application leaves it: class, UTF-8 and Latin-1 names, pid.
  xcb_window_t app_window(const std::string& wm_class, const std::optional<std::string>& net_name,
                          const std::optional<std::string>& wm_name, std::uint32_t pid) {
    const xcb_window_t w = window();
    set(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wm_class);
    if (net_name) set(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), *net_name);
    if (wm_name) set(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, *wm_name);
    if (pid != 0) set32(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, pid);
    sync();
    return w;
  }

 private:
  xcb_connection_t* conn_;
  xcb_window_t root_;
};

class ForegroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = XvfbServer::start();
    ASSERT_NE(server, nullptr);
    desktop = std::make_unique<Desktop>(server->display());
    ASSERT_TRUE(desktop->ok());
  }
  host::X11Foreground read() { return host::read_x11_foreground(server->display().c_str(), kOwnPid); }

  static constexpr std::uint32_t kOwnPid = 4242;
  std::unique_ptr<XvfbServer> server;
  std::unique_ptr<Desktop> desktop;
};

TEST_F(ForegroundTest, TheActiveWindowGivesItsClassAndTitle) {
  struct Case {
    const char* name;
    std::string wm_class;
    std::optional<std::string> net_name, wm_name;
    std::uint32_t pid;
    std::optional<std::string> app, title;
  };
  const Case cases[] = {
      {"UTF-8 title and the class part of WM_CLASS", std::string("gedit\0Gedit\0", 12), "Notes \xE2\x80\x93 draft.txt",
       std::nullopt, 777, "Gedit", "Notes \xE2\x80\x93 draft.txt"},
      {"Latin-1 WM_NAME when there is no _NET_WM_NAME", std::string("xterm\0XTerm\0", 12), std::nullopt,
       "Caf\xE9 menu", 0, "XTerm", "Caf\xC3\xA9 menu"},
      {"white space trimmed, empty means absent", std::string("  app \0\0", 8), "   ", std::nullopt, 5, "app",
       std::nullopt},
      {"our own window", std::string("quorvel\0Quorvel-desktop\0", 24), "Anything", std::nullopt, kOwnPid, "Quorvel",
       "Quorvel Desktop Tracker"},
      {"a class that is not UTF-8 names no application", std::string("x\0\xFF\xFE\0", 5), "Title", std::nullopt, 9,
       std::nullopt, "Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop->activate(desktop->app_window(c.wm_class, c.net_name, c.wm_name, c.pid));
    const host::X11Foreground front = read();
    EXPECT_EQ(front.app, c.app);
    EXPECT_EQ(front.title, c.title);
  }
}

TEST_F(ForegroundTest, LongTextsAreCutByCharacters) {
  std::string title;
  for (int i = 0; i < 1100; ++i) title += "\xC3\xA9";
  std::string wm_class("a", 2);  // "a\0", then a 300-letter class
  wm_class.append(300, 'A');
  desktop->activate(desktop->app_window(wm_class, title, std::nullopt, 1));
  const host::X11Foreground front = read();
  ASSERT_TRUE(front.title && front.app);
  EXPECT_EQ(front.title->size(), 2048u);  // 1024 two-byte characters
  EXPECT_EQ(front.app->size(), 256u);
}

TEST_F(ForegroundTest, NoActiveWindowOrOneThatIsGoneGivesNothing) {
  host::X11Foreground front = read();
  EXPECT_FALSE(front.app);
  EXPECT_FALSE(front.title);
  const xcb_window_t w = desktop->app_window(std::string("a\0A\0", 4), "T", std::nullopt, 1);
  desktop->activate(w);
  desktop->destroy(w);  // the property still names it
  front = read();
  EXPECT_FALSE(front.app);
  EXPECT_FALSE(front.title);
  // No X server at all.
  const host::X11Foreground none = host::read_x11_foreground(":9999", kOwnPid);
  EXPECT_FALSE(none.app);
}

}  // namespace
}  // namespace quorvel::test
