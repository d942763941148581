// One monitor's capture work on a 4K frame, beside libwebp's encode alone of
// the same frame at 1600 x 900: the encode is the floor, the rest should add
// at most half of it.
#include <benchmark/benchmark.h>
#include <webp/encode.h>

#include "capture/perceptual_hash.hpp"
#include "capture/privacy_blur.hpp"
#include "capture/process_frames.hpp"
#include "capture/triangle_resize.hpp"
#include "capture/webp_encoder.hpp"
#include "capture_bench_frame.hpp"

namespace {

using quorvel::capture::RgbaImage;

const RgbaImage& frame() {
  static const RgbaImage f = quorvel::bench::desktop_frame();
  return f;
}

const RgbaImage& frame_1600() {
  static const RgbaImage f = quorvel::capture::resize_triangle(frame(), 1600, 900);
  return f;
}

// libwebp alone, configured as the pipeline configures it.
void BM_WebpEncodeAlone_1600x900(benchmark::State& state) {
  const RgbaImage& img = frame_1600();
  for (auto _ : state) {
    WebPConfig config;
    WebPConfigInit(&config);
    config.quality = 75;
    config.alpha_compression = 1;
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = 1;
    pic.width = 1600;
    pic.height = 900;
    WebPPictureImportRGBA(&pic, img.pixels.data(), 1600 * 4);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    WebPEncode(&config, &pic);
    benchmark::DoNotOptimize(writer.size);
    WebPPictureFree(&pic);
    WebPMemoryWriterClear(&writer);
  }
}
BENCHMARK(BM_WebpEncodeAlone_1600x900)->Unit(benchmark::kMillisecond);

// Everything one monitor costs: blur when asked, WebP at 1600, thumbnail at
// 360, hash. The frame copy the pipeline consumes is not timed.
void BM_MonitorPipeline_3840x2160(benchmark::State& state) {
  const bool blur = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<RgbaImage> frames{frame()};
    state.ResumeTiming();
    auto outcome = quorvel::capture::encode_shots(std::move(frames), blur);
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_MonitorPipeline_3840x2160)->ArgName("blur")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Resize_3840x2160_to_1600x900(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::capture::resize_triangle(frame(), 1600, 900));
}
BENCHMARK(BM_Resize_3840x2160_to_1600x900)->Unit(benchmark::kMillisecond);

// The blur takes over the frame's memory; the copy it is given is not timed.
void BM_PrivacyBlur_3840x2160(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    RgbaImage copy = frame();
    state.ResumeTiming();
    benchmark::DoNotOptimize(quorvel::capture::privacy_blur(std::move(copy)));
  }
}
BENCHMARK(BM_PrivacyBlur_3840x2160)->Unit(benchmark::kMillisecond);

void BM_Thumbnail_3840x2160(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::capture::encode_webp(frame(), 360, 60));
}
BENCHMARK(BM_Thumbnail_3840x2160)->Unit(benchmark::kMillisecond);

void BM_HashOfFrame_3840x2160(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::capture::perceptual_hash(frame()));
}
BENCHMARK(BM_HashOfFrame_3840x2160)->Unit(benchmark::kMillisecond);

// The DCT part alone, from the 32 x 32 grey values; goal under 0.2 ms.
void BM_HashFromGrey32(benchmark::State& state) {
  const quorvel::capture::HashGrey grey = quorvel::capture::hash_grey(frame());
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::capture::perceptual_hash(grey));
}
BENCHMARK(BM_HashFromGrey32)->Unit(benchmark::kMicrosecond);

}  // namespace
