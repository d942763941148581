// One sample of the window in front, as the tick takes it every second: on
// X11 a short X connection of its own and a handful of property requests,
// against an Xvfb holding 50 application windows; on Wayland the host's
// answer from what its thread last heard of sway's window list, with 50 foot
// windows open.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop_host.hpp"
#include "host/x11_foreground.hpp"
#include "support/wayland_compositor.hpp"
#include "support/xvfb_server.hpp"
#include "test_windows.hpp"

namespace {

using quorvel::test::ChildProcess;
using quorvel::test::CompositorKind;
using quorvel::test::TestWindows;
using quorvel::test::WaylandCompositor;
using quorvel::test::XvfbServer;

constexpr int kWindows = 50;

struct Desktop {
  std::unique_ptr<XvfbServer> server;
  std::unique_ptr<TestWindows> windows;  // kept open: the windows live with it
  std::vector<xcb_window_t> ids;
};

Desktop& desktop() {
  static Desktop d = [] {
    Desktop made;
    made.server = XvfbServer::start();
    if (!made.server) {
      std::fprintf(stderr, "no Xvfb\n");
      std::exit(1);
    }
    made.windows = std::make_unique<TestWindows>(made.server->display());
    for (int i = 0; i < kWindows; ++i) {
      const std::string n = std::to_string(i);
      const xcb_window_t w = made.windows->app_window(std::string("app") + n + '\0' + "App" + n + '\0',
                                                      "Document " + n + " \xE2\x80\x94 App" + n, "Document " + n,
                                                      static_cast<std::uint32_t>(10'000 + i));
      made.windows->map(w);
      made.ids.push_back(w);
    }
    return made;
  }();
  return d;
}

// The same window in front sample after sample, as while the user works in
// one application.
void BM_ForegroundSample(benchmark::State& state) {
  Desktop& d = desktop();
  d.windows->set_active(d.ids[kWindows / 2]);
  const auto own = static_cast<std::uint32_t>(::getpid());
  for (auto _ : state) {
    quorvel::host::X11Foreground front = quorvel::host::read_x11_foreground(d.server->display().c_str(), own);
    if (front.app != "App25") state.SkipWithError("wrong window in front");
    benchmark::DoNotOptimize(front);
  }
}
BENCHMARK(BM_ForegroundSample)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Another window in front at every sample: the sample's guess is wrong.
void BM_ForegroundSampleAfterASwitch(benchmark::State& state) {
  Desktop& d = desktop();
  const auto own = static_cast<std::uint32_t>(::getpid());
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    next = (next + 1) % d.ids.size();
    d.windows->set_active(d.ids[next]);
    state.ResumeTiming();
    quorvel::host::X11Foreground front = quorvel::host::read_x11_foreground(d.server->display().c_str(), own);
    if (front.app != "App" + std::to_string(next)) state.SkipWithError("wrong window in front");
    benchmark::DoNotOptimize(front);
  }
}
BENCHMARK(BM_ForegroundSampleAfterASwitch)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

struct SwayDesktop {
  std::unique_ptr<WaylandCompositor> sway;
  std::vector<std::unique_ptr<ChildProcess>> windows;
  // Declared last so it goes first: its thread stops before the compositor.
  std::unique_ptr<quorvel::host::DesktopHost> host;
};

SwayDesktop& sway_desktop() {
  static SwayDesktop d = [] {
    SwayDesktop made;
    auto started = WaylandCompositor::start({.kind = CompositorKind::Sway});
    if (!started) {
      std::fprintf(stderr, "no sway: %s\n", started.error().c_str());
      std::exit(1);
    }
    made.sway = std::move(started).value();
    for (int i = 0; i < kWindows; ++i) {
      auto window = made.sway->open_window("w" + std::to_string(i));
      if (!window) {
        std::fprintf(stderr, "%s\n", window.error().c_str());
        std::exit(1);
      }
      made.windows.push_back(std::move(window).value());
    }
    quorvel::wayland::DesktopSession session;
    session.type = quorvel::wayland::SessionType::Wayland;
    session.wayland_display = made.sway->socket_path();
    session.current_desktop = "sway";
    made.host = std::make_unique<quorvel::host::DesktopHost>(nullptr, session);
    return made;
  }();
  return d;
}

// The same window in front sample after sample. The host's thread hears of
// the focus change a moment after sway makes it.
void BM_ForegroundSampleWayland(benchmark::State& state) {
  SwayDesktop& d = sway_desktop();
  const std::string front_title = "w" + std::to_string(kWindows / 2);
  if (!d.sway->swaymsg({"[title=\"^" + front_title + "$\"]", "focus"})) {
    state.SkipWithError("sway did not focus the window");
    return;
  }
  for (int i = 0; i < 100 && d.host->foreground_window().title != front_title; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (auto _ : state) {
    quorvel::engine::ForegroundWindow front = d.host->foreground_window();
    if (front.title != front_title) state.SkipWithError("wrong window in front");
    benchmark::DoNotOptimize(front);
  }
}
BENCHMARK(BM_ForegroundSampleWayland)
    ->Unit(benchmark::kNanosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
