// One scheduled screenshot of a 4K monitor as the agent takes it: grab from a
// real X server (Xvfb, MIT-SHM) or from a real headless sway (screencopy into
// shared memory), blur off, WebP at 1600, thumbnail, hash, the file written
// and flushed, its row and hash queued. The screen shows the synthetic
// desktop of the pipeline benchmarks, since a flat screen would flatter the
// encoder. Reports the peak resident memory above the figure before the
// first capture.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "capture/capture_pipeline.hpp"
#include "capture/wayland_desktop.hpp"
#include "capture/wayland_screens.hpp"
#include "capture/x11_screens.hpp"
#include "capture_bench_frame.hpp"
#include "db/interval_rows.hpp"
#include "db/local_store.hpp"
#include "engine/screenshots/screenshot_queueing.hpp"
#include "engine/startup.hpp"
#include "host/simulated_host.hpp"
#include "runtime/virtual_scheduler.hpp"
#include "support/wayland_compositor.hpp"
#include "support/xvfb_server.hpp"

namespace {

using namespace quorvel;

constexpr std::uint32_t kWidth = 3840, kHeight = 2160;

// The synthetic desktop drawn onto the root window, in strips small enough
// for one request each.
bool paint_root(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) return false;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, screen->root, 0, nullptr);
  const capture::RgbaImage frame = bench::desktop_frame(kWidth, kHeight);
  constexpr std::uint32_t kRows = 64;
  std::vector<std::uint8_t> strip(std::size_t(kWidth) * kRows * 4);
  for (std::uint32_t y = 0; y < kHeight; y += kRows) {
    const std::uint32_t rows = std::min(kRows, kHeight - y);
    for (std::size_t i = 0; i < std::size_t(kWidth) * rows; ++i) {
      const std::uint8_t* p = frame.pixels.data() + (std::size_t(y) * kWidth) * 4 + i * 4;
      strip[i * 4 + 0] = p[2];  // depth 24 in 32 bits: B, G, R, pad
      strip[i * 4 + 1] = p[1];
      strip[i * 4 + 2] = p[0];
      strip[i * 4 + 3] = 0;
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, gc, kWidth, static_cast<std::uint16_t>(rows), 0,
                  static_cast<std::int16_t>(y), 0, 24, static_cast<std::uint32_t>(std::size_t(kWidth) * rows * 4),
                  strip.data());
  }
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const bool ok = !xcb_connection_has_error(c);
  xcb_disconnect(c);
  return ok;
}

struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

std::int64_t status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
  }
  return -1;
}

// What follows the grab's source, the same for every desktop: the engine and
// its store, an open interval, then the timed captures queued as the agent
// queues them, with the peak memory above the figure before the first one.
void capture_to_row(benchmark::State& state, capture::ScreenSource& screens, const capture::SessionKind& kind) {
  ScratchDir dir;
  auto clock = std::make_shared<runtime::VirtualClock>(1'800'000'000'000);
  auto host = std::make_shared<host::SimulatedHost>(clock);
  auto started = engine::start_engine({.data_dir = dir.path,
                                       .host = host,
                                       .monitor = std::make_shared<activity::ActivityMonitor>(1'800'000'000),
                                       .scheduler = std::make_shared<runtime::VirtualScheduler>(clock)});
  if (!started) {
    state.SkipWithError(started.error().c_str());
    return;
  }
  auto engine = std::move(started).value();
  db::IntervalRow open;
  open.interval_id = "bench-interval";
  open.employee_id = "e";
  open.organization_id = "o";
  open.project_id = "p";
  (void)engine->store().with_lock([&](db::Connection& c) { return db::upsert_interval(c, open, 0); });
  engine::CaptureRequest request;
  request.interval_id = open.interval_id;

  // Peak resident memory from here on (writing 5 resets the high-water mark).
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before_kb = status_kb("VmRSS:");
  int stored = 0;
  for (auto _ : state) {
    auto outcome = capture::capture_screens(screens, false, kind);
    if (!outcome) {
      state.SkipWithError(outcome.error().text.c_str());
      return;
    }
    stored += engine::queue_captured_shots(*engine, request, {clock->wall_ms(), "Editor", "Doc"}, *outcome);
  }
  state.counters["shots_queued"] = stored;
  state.counters["peak_extra_MB"] = double(status_kb("VmHWM:") - before_kb) / 1024.0;
}

void BM_CaptureToRow_3840x2160(benchmark::State& state) {
  auto xvfb = test::XvfbServer::start({.screen = "3840x2160x24", .extra_args = {}});
  if (!xvfb || !paint_root(xvfb->display())) {
    state.SkipWithError("Xvfb did not come up");
    return;
  }
  capture::X11Screens screens(xvfb->display().c_str());
  capture_to_row(state, screens, capture::SessionKind{std::string("x11"), false});
  state.counters["shm"] = screens.used_shm() ? 1 : 0;
}
BENCHMARK(BM_CaptureToRow_3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The synthetic desktop as a PNG that swaybg, running as the session's user,
// can read.
bool save_png(const capture::RgbaImage& frame, const std::string& path) {
  GdkPixbuf* pb = gdk_pixbuf_new_from_data(frame.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(kWidth),
                                           int(kHeight), int(kWidth * 4), nullptr, nullptr);
  // Fast compression: the file is read once, by swaybg.
  const bool saved = gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, "compression", "1", nullptr);
  g_object_unref(pb);
  return saved && ::chmod(path.c_str(), 0644) == 0;
}

// Whether the output shows the synthetic desktop, pixel for pixel at a few
// places: swaybg paints a moment after it is asked to.
bool shows(capture::WaylandScreens& screens, const capture::RgbaImage& expected) {
  auto monitors = screens.list_monitors();
  if (!monitors || monitors->empty()) return false;
  auto image = screens.capture_monitor(monitors->front());
  if (!image || image->width != kWidth || image->height != kHeight) return false;
  for (const std::size_t at : {std::size_t(0), std::size_t(kWidth) * 300 + 400, std::size_t(kWidth) * 1700 + 700,
                               std::size_t(kWidth) * kHeight - 1}) {
    if (std::memcmp(image->pixels.data() + at * 4, expected.pixels.data() + at * 4, 3) != 0) return false;
  }
  return true;
}

void BM_CaptureToRowWayland_3840x2160(benchmark::State& state) {
  auto started = test::WaylandCompositor::start({.kind = test::CompositorKind::Sway});
  if (!started) {
    state.SkipWithError(started.error().c_str());
    return;
  }
  auto sway = std::move(started).value();
  auto outputs = sway->swaymsg({"-t", "get_outputs", "-r"});
  if (!outputs) {
    state.SkipWithError(outputs.error().c_str());
    return;
  }
  const std::string output = nlohmann::json::parse(*outputs).at(0).at("name");
  const std::string png = sway->runtime_dir() + "/desktop.png";
  // Dropped before the measured captures, so its memory is not in their figure.
  auto frame = std::make_unique<capture::RgbaImage>(bench::desktop_frame(kWidth, kHeight));
  if (!sway->swaymsg({"output", output, "mode", std::to_string(kWidth) + "x" + std::to_string(kHeight)}) ||
      !save_png(*frame, png) || !sway->swaymsg({"output", output, "bg", png, "center"})) {
    state.SkipWithError("sway did not take the 4K mode and the desktop");
    return;
  }
  // Connected after the mode change: the outputs are read at connection.
  const auto connect_start = std::chrono::steady_clock::now();
  auto desktop = capture::WaylandDesktop::connect(sway->socket_path(), std::chrono::seconds(5));
  const std::chrono::duration<double, std::milli> connect_time = std::chrono::steady_clock::now() - connect_start;
  if (!desktop || !(*desktop)->offers_screencopy()) {
    state.SkipWithError("no screencopy on sway");
    return;
  }
  capture::WaylandScreens screens(std::move(desktop).value());
  bool painted = false;
  for (int i = 0; i < 100 && !(painted = shows(screens, *frame)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  frame.reset();
  if (!painted) {
    state.SkipWithError("sway never showed the desktop at 3840x2160");
    return;
  }
  capture_to_row(state, screens, capture::SessionKind{std::string("wayland"), true});
  // The agent connects afresh for each capture; the loop keeps one connection,
  // as the X11 row does.
  state.counters["connect_ms"] = connect_time.count();
}
BENCHMARK(BM_CaptureToRowWayland_3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
