// The window in front on KWin (org_kde_plasma_window_management). KWin
// offers that global only to a program whose desktop entry asks for it and
// names its absolute path, and it names a client by reading /proc/PID/exe,
// which the compositor's user cannot do for a root process: so the reader
// runs inside the session as the probe program, with such an entry.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "foreground_wait.hpp"
#include "host/wayland_foreground.hpp"
#include "session_programs.hpp"
#include "support/wayland_compositor.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

class KWinForegroundTest : public ::testing::Test {
 protected:
  void start(bool xwayland = false) {
    auto started = WaylandCompositor::start({.kind = CompositorKind::KWin, .xwayland = xwayland});
    ASSERT_TRUE(started) << "KWin must run for these tests: " << started.error();
    kwin = std::move(*started);
    ASSERT_NO_FATAL_FAILURE(start_probe());
  }

  // The probe's copy and its desktop entry in the data folder KWin's
  // session reads ($HOME/.local/share), then the service cache rebuilt.
  void start_probe() {
    auto probe = copy_into_session(*kwin, WAYLAND_FOREGROUND_PROBE);
    ASSERT_TRUE(probe) << probe.error();
    auto home_of = kwin->spawn({"sh", "-c", "echo \"$HOME\""});
    ASSERT_NE(home_of, nullptr);
    const auto home = home_of->read_line(5s);
    ASSERT_TRUE(home && !home->empty());
    const std::string applications = *home + "/.local/share/applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications + "/quorvel-foreground-probe.desktop")
        << "[Desktop Entry]\nType=Application\nName=Quorvel foreground probe\nNoDisplay=true\nExec=" << *probe
        << "\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n";
    std::filesystem::permissions(applications, std::filesystem::perms(0755));
    ASSERT_EQ(kwin->run({"kbuildsycoca5"}), 0);
    reader = kwin->spawn({*probe});
    ASSERT_NE(reader, nullptr);
    const auto first = reader->read_line(10s);
    ASSERT_TRUE(first) << "the probe said nothing";
    ASSERT_EQ(*first, "interface org_kde_plasma_window_management");
  }

  // Reads the probe's reports until one matches; the last one seen.
  engine::ForegroundWindow wait(const std::function<bool(const engine::ForegroundWindow&)>& wanted) {
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end) {
      auto line = reader->read_line(200ms);
      if (!line || line->rfind("front ", 0) != 0) continue;
      const std::string fields = line->substr(6);
      const auto tab = fields.find('\t');
      auto field = [](const std::string& s) { return s == "-" ? std::nullopt : std::optional<std::string>(s); };
      last = {field(fields.substr(tab + 1)), field(fields.substr(0, tab))};
      if (wanted(last)) break;
    }
    return last;
  }

  std::unique_ptr<WaylandCompositor> kwin;
  std::unique_ptr<ChildProcess> reader;
  engine::ForegroundWindow last;
};

TEST_F(KWinForegroundTest, FollowsTheActiveWindowItsTitleAndItsClosing) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto first = open_gtk_window(*kwin, "org.example.First", "First");
  ASSERT_TRUE(first) << first.error();
  auto front = wait(titled("First"));
  EXPECT_EQ(front.title, "First");
  EXPECT_EQ(front.app, "org.example.First");

  const std::string title_file = kwin->runtime_dir() + "/title-second";
  auto second = open_gtk_window(*kwin, "org.example.Second", "Second", title_file);
  ASSERT_TRUE(second) << second.error();
  front = wait(titled("Second"));
  EXPECT_EQ(front.app, "org.example.Second") << describe(front);
  {
    std::ofstream(title_file) << "Second, renamed";
  }
  EXPECT_EQ(wait(titled("Second, renamed")).title, "Second, renamed");

  // The active window closed: KWin activates the one left.
  second.value().reset();
  front = wait(titled("First"));
  EXPECT_EQ(front.title, "First") << describe(front);
  first.value().reset();
  front = wait(nothing_in_front);
  EXPECT_TRUE(nothing_in_front(front)) << describe(front);
}

TEST_F(KWinForegroundTest, OurOwnWindowReadsAsQuorvel) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto own = open_gtk_window(*kwin, "com.pembra.quorvel", "Anything");
  ASSERT_TRUE(own) << own.error();
  const auto front = wait(titled("Quorvel Desktop Tracker"));
  EXPECT_EQ(front.app, "Quorvel") << describe(front);
}

// KWin lower-cases an XWayland window's class ("xmessage"); the reader
// gives the class as WM_CLASS has it, as the X11 path does.
TEST_F(KWinForegroundTest, XWaylandWindowsNameTheSameApplicationAsOnX11) {
  ASSERT_NO_FATAL_FAILURE(start(/*xwayland=*/true));
  auto window = kwin->spawn({"xmessage", "-name", "hello", "hi"});
  ASSERT_NE(window, nullptr);
  const auto front = wait([](const engine::ForegroundWindow& w) { return w.title == "hello" && w.app == "Xmessage"; });
  EXPECT_EQ(front.title, "hello") << describe(front);
  EXPECT_EQ(front.app, "Xmessage") << describe(front);
}

// This process runs as root, so KWin cannot name it and keeps the global back.
TEST_F(KWinForegroundTest, AClientKWinCannotNameIsRefusedWithAClearError) {
  auto started = WaylandCompositor::start({.kind = CompositorKind::KWin});
  ASSERT_TRUE(started) << "KWin must run for these tests: " << started.error();
  auto connected = host::WaylandForeground::connect(
      {wayland::SessionType::Wayland, (*started)->socket_path(), "", "KDE"});
  ASSERT_FALSE(connected);
  EXPECT_NE(connected.error().find("offers neither"), std::string::npos) << connected.error();
}

}  // namespace
}  // namespace quorvel::test
