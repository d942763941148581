// Candidates for the triangle-filter shrink of a 4K frame to 1600 x 900: our
// separable fixed-point resampler against libvips (linear kernel), each on one
// thread as a capture worker runs. libvips is linked only when found.
#include <benchmark/benchmark.h>

#include "capture/triangle_resize.hpp"
#include "capture_bench_frame.hpp"

#ifdef QUORVEL_BENCH_VIPS
#include <vips/vips.h>
#endif

namespace {

using quorvel::capture::RgbaImage;

const RgbaImage& frame() {
  static const RgbaImage f = quorvel::bench::desktop_frame();
  return f;
}

void BM_Own_3840x2160_to_1600x900(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::capture::resize_triangle(frame(), 1600, 900));
}
BENCHMARK(BM_Own_3840x2160_to_1600x900)->Unit(benchmark::kMillisecond);

void BM_Own_3840x2160_to_360x203(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::capture::resize_triangle(frame(), 360, 203));
}
BENCHMARK(BM_Own_3840x2160_to_360x203)->Unit(benchmark::kMillisecond);

void BM_Own_480x270_to_3840x2160(benchmark::State& state) {
  const RgbaImage small = quorvel::capture::resize_triangle(frame(), 480, 270);
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::capture::resize_triangle(small, 3840, 2160));
}
BENCHMARK(BM_Own_480x270_to_3840x2160)->Unit(benchmark::kMillisecond);

#ifdef QUORVEL_BENCH_VIPS
bool vips_ready() {
  static const bool ok = [] {
    if (VIPS_INIT("capture_resampler_bench") != 0) return false;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
  }();
  return ok;
}

template <typename Op>
void run_vips(benchmark::State& state, Op op) {
  if (!vips_ready()) {
    state.SkipWithError("libvips did not start");
    return;
  }
  const RgbaImage& f = frame();
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_memory(f.pixels.data(), f.pixels.size(), static_cast<int>(f.width),
                                               static_cast<int>(f.height), 4, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    op(in, &out);
    std::size_t size = 0;
    void* mem = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(mem);
    g_free(mem);
    g_object_unref(out);
    g_object_unref(in);
  }
}

void BM_VipsReduceLinear_3840x2160_to_1600x900(benchmark::State& state) {
  run_vips(state, [](VipsImage* in, VipsImage** out) {
    vips_reduce(in, out, 3840.0 / 1600, 2160.0 / 900, "kernel", VIPS_KERNEL_LINEAR, nullptr);
  });
}
BENCHMARK(BM_VipsReduceLinear_3840x2160_to_1600x900)->Unit(benchmark::kMillisecond);

void BM_VipsResizeLinear_3840x2160_to_1600x900(benchmark::State& state) {
  run_vips(state, [](VipsImage* in, VipsImage** out) {
    vips_resize(in, out, 1600.0 / 3840, "kernel", VIPS_KERNEL_LINEAR, nullptr);
  });
}
BENCHMARK(BM_VipsResizeLinear_3840x2160_to_1600x900)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
