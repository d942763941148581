// The window in front on a real X server: windows made by the test with the
// properties a window manager and the applications would set.
#include "host/x11_foreground.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <clocale>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/xvfb_server.hpp"
#include "test_windows.hpp"

namespace quorvel::test {
namespace {

class ForegroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = XvfbServer::start();
    ASSERT_NE(server, nullptr);
    desktop = std::make_unique<TestWindows>(server->display());
    ASSERT_TRUE(desktop->ok());
  }
  host::X11Foreground read() { return host::read_x11_foreground(server->display().c_str(), kOwnPid); }

  static constexpr std::uint32_t kOwnPid = 4242;
  std::unique_ptr<XvfbServer> server;
  std::unique_ptr<TestWindows> desktop;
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
    desktop->set_active(desktop->app_window(c.wm_class, c.net_name, c.wm_name, c.pid));
    const host::X11Foreground front = read();
    EXPECT_EQ(front.app, c.app);
    EXPECT_EQ(front.title, c.title);
  }
}

// Each name may be stored in any text type X11 allows; whichever the client
// chose, the title is read, and WM_NAME stands in whenever _NET_WM_NAME gives
// nothing.
TEST_F(ForegroundTest, TitlesAreReadInEveryTextTypeAndWmNameStandsInForANetNameThatGivesNone) {
  // The app's toolkit takes the session's locale, which decides the charsets
  // COMPOUND_TEXT may switch to.
  const std::string old_locale = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const xcb_atom_t utf8 = desktop->atom("UTF8_STRING");
  const xcb_atom_t compound = desktop->atom("COMPOUND_TEXT");
  const xcb_atom_t net_name = desktop->atom("_NET_WM_NAME");
  struct Property {
    xcb_atom_t type;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::optional<Property> net, wm;
    std::optional<std::string> title;
  };
  // In COMPOUND_TEXT the right half starts as Latin-1; ESC - F switches it to Greek.
  const Case cases[] = {
      {"WM_NAME as UTF8_STRING", std::nullopt, Property{utf8, "Z\xC3\xBCrich \xE2\x80\x93 Notes"},
       "Z\xC3\xBCrich \xE2\x80\x93 Notes"},
      {"WM_NAME as COMPOUND_TEXT, Latin-1", std::nullopt, Property{compound, "Caf\xE9 - Online Banking"},
       "Caf\xC3\xA9 - Online Banking"},
      {"WM_NAME as COMPOUND_TEXT, Greek", std::nullopt, Property{compound, "\x1B-F\xC1\xE8\xDE\xED\xE1 map"},
       "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 map"},
      {"_NET_WM_NAME as STRING", Property{XCB_ATOM_STRING, "Caf\xE9"}, Property{XCB_ATOM_STRING, "other"},
       "Caf\xC3\xA9"},
      {"_NET_WM_NAME blank", Property{utf8, "  "}, Property{XCB_ATOM_STRING, "Caf\xE9"}, "Caf\xC3\xA9"},
      {"_NET_WM_NAME of a type that holds no text", Property{XCB_ATOM_ATOM, "1234"},
       Property{compound, "fallback"}, "fallback"},
      {"both of such a type", Property{XCB_ATOM_INTEGER, "12"}, Property{XCB_ATOM_ATOM, "1234"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const xcb_window_t w = desktop->app_window(std::string("xterm\0XTerm\0", 12), std::nullopt, std::nullopt, 3);
    if (c.net) desktop->set(w, net_name, c.net->type, c.net->bytes);
    if (c.wm) desktop->set(w, XCB_ATOM_WM_NAME, c.wm->type, c.wm->bytes);
    desktop->set_active(w);
    desktop->sync();
    const host::X11Foreground front = read();
    EXPECT_EQ(front.app, "XTerm");
    EXPECT_EQ(front.title, c.title);
  }
  std::setlocale(LC_CTYPE, old_locale.c_str());
}

TEST_F(ForegroundTest, LongTextsAreCutByCharacters) {
  std::string title;
  for (int i = 0; i < 1100; ++i) title += "\xC3\xA9";
  std::string wm_class("a", 2);  // "a\0", then a 300-letter class
  wm_class.append(300, 'A');
  desktop->set_active(desktop->app_window(wm_class, title, std::nullopt, 1));
  const host::X11Foreground front = read();
  ASSERT_TRUE(front.title && front.app);
  EXPECT_EQ(front.title->size(), 2048u);  // 1024 two-byte characters
  EXPECT_EQ(front.app->size(), 256u);
}

// A sample builds on what the one before it learnt of the display; each
// read must still see the window as it is now.
TEST_F(ForegroundTest, ReadingAgainSeesTheWindowAsItIsNow) {
  const xcb_window_t w = desktop->app_window(std::string("gedit\0Gedit\0", 12), "draft 1", std::nullopt, 5);
  const xcb_window_t other = desktop->app_window(std::string("xterm\0XTerm\0", 12), "shell", std::nullopt, 6);
  const auto rename = [&](const char* title) {
    desktop->set(w, desktop->atom("_NET_WM_NAME"), desktop->atom("UTF8_STRING"), title);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    std::optional<std::string> app, title;
  };
  const Step steps[] = {
      {"first read", [&] { desktop->set_active(w); }, "Gedit", "draft 1"},
      {"the same window renamed", [&] { rename("draft 2"); }, "Gedit", "draft 2"},
      {"another window in front", [&] { desktop->set_active(other); }, "XTerm", "shell"},
      {"back again", [&] { desktop->set_active(w); }, "Gedit", "draft 2"},
      {"now named as ours", [&] { desktop->set32(w, desktop->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, kOwnPid); },
       "Quorvel", "Quorvel Desktop Tracker"},
      {"gone, still named by the root", [&] { desktop->destroy(w); }, std::nullopt, std::nullopt},
      {"nothing in front", [&] { desktop->set_active(XCB_WINDOW_NONE); }, std::nullopt, std::nullopt},
      {"one in front again", [&] { desktop->set_active(other); }, "XTerm", "shell"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    desktop->sync();
    const host::X11Foreground front = read();
    EXPECT_EQ(front.app, step.app);
    EXPECT_EQ(front.title, step.title);
  }
}

TEST_F(ForegroundTest, NoActiveWindowOrOneThatIsGoneGivesNothing) {
  host::X11Foreground front = read();
  EXPECT_FALSE(front.app);
  EXPECT_FALSE(front.title);
  const xcb_window_t w = desktop->app_window(std::string("a\0A\0", 4), "T", std::nullopt, 1);
  desktop->set_active(w);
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
