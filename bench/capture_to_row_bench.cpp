// One scheduled screenshot of a 4K monitor as the agent takes it: grab from a
// real X server (Xvfb, MIT-SHM), blur off, WebP at 1600, thumbnail, hash, the
// file written and flushed, its row and hash queued. The root window shows the
// synthetic desktop of the pipeline benchmarks, since a flat screen would
// flatter the encoder. Reports the peak resident memory above the figure
// before the first capture.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "capture/capture_pipeline.hpp"
#include "capture/x11_screens.hpp"
#include "capture_bench_frame.hpp"
#include "db/interval_rows.hpp"
#include "db/local_store.hpp"
#include "engine/screenshots/screenshot_queueing.hpp"
#include "engine/startup.hpp"
#include "host/simulated_host.hpp"
#include "runtime/virtual_scheduler.hpp"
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

void BM_CaptureToRow_3840x2160(benchmark::State& state) {
  auto xvfb = test::XvfbServer::start({.screen = "3840x2160x24", .extra_args = {}});
  if (!xvfb || !paint_root(xvfb->display())) {
    state.SkipWithError("Xvfb did not come up");
    return;
  }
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
  const capture::SessionKind x11{std::string("x11"), false};
  capture::X11Screens screens(xvfb->display().c_str());

  // Peak resident memory from here on (writing 5 resets the high-water mark).
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before_kb = status_kb("VmRSS:");
  int stored = 0;
  for (auto _ : state) {
    auto outcome = capture::capture_screens(screens, false, x11);
    if (!outcome) {
      state.SkipWithError(outcome.error().text.c_str());
      return;
    }
    stored += engine::queue_captured_shots(*engine, request, {clock->wall_ms(), "Editor", "Doc"}, *outcome);
  }
  state.counters["shots_queued"] = stored;
  state.counters["peak_extra_MB"] = double(status_kb("VmHWM:") - before_kb) / 1024.0;
  state.counters["shm"] = screens.used_shm() ? 1 : 0;
}
BENCHMARK(BM_CaptureToRow_3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
