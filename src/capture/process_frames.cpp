#include "capture/process_frames.hpp"

#include <functional>
#include <future>
#include <optional>

#include "capture/base64.hpp"
#include "capture/black_check.hpp"
#include "capture/perceptual_hash.hpp"
#include "capture/privacy_blur.hpp"
#include "capture/webp_encoder.hpp"

namespace quorvel::capture {

namespace {

// What is made of a frame besides the shot itself.
struct Extras {
  std::uint64_t phash = 0;
  std::optional<std::string> thumbnail_data_url;
};

Extras extras_of(const RgbaImage& image, bool with_thumbnail) {
  Extras e;
  if (with_thumbnail) {
    // A thumbnail is a nicety: without one the capture still counts.
    if (auto thumb = encode_webp(image, kThumbnailWidthLimit, kThumbnailQuality)) {
      e.thumbnail_data_url = kThumbnailPrefix + base64_encode(thumb->bytes);
    }
  }
  e.phash = perceptual_hash(image);
  return e;
}

}  // namespace

Result<CaptureOutcome, std::string> encode_shots(std::vector<RgbaImage> frames, bool blur) {
  CaptureOutcome outcome;
  outcome.shots.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The blurred image stands for the capture from here on, the hash included.
    if (blur) frames[i] = privacy_blur(std::move(frames[i]));
    const RgbaImage& image = frames[i];

    // The thumbnail and the hash only read the frame: made beside the full
    // encode, they cost no extra wall time on a second core. Where no thread
    // can be had, they run here after it.
    auto extras = std::async(std::launch::async | std::launch::deferred, extras_of, std::cref(image), i == 0);
    auto full = encode_webp(image, kShotWidthLimit, kShotQuality);
    Extras made = extras.get();
    if (!full) return Err{std::move(full).error()};
    if (i == 0) outcome.thumbnail_data_url = std::move(made.thumbnail_data_url);
    CapturedShot shot;
    shot.monitor_index = static_cast<std::uint32_t>(i);
    shot.webp = std::move(full->bytes);
    shot.width = full->size.width;
    shot.height = full->size.height;
    shot.phash = made.phash;
    shot.blurred = blur;
    outcome.shots.push_back(std::move(shot));
    // Done with this monitor: give its pixels back before the next one.
    frames[i] = RgbaImage{};
  }
  return outcome;
}

Result<CaptureOutcome, CaptureFailure> process_frames(std::vector<RgbaImage> frames, bool blur,
                                                                      const SessionKind& session) {
  if (!has_non_black_pixel(frames)) {
    return Err{CaptureFailure{classify_capture_failure(kAllBlackText, session), kAllBlackText}};
  }
  auto outcome = encode_shots(std::move(frames), blur);
  if (!outcome) return Err{CaptureFailure{std::nullopt, std::move(outcome).error()}};
  return std::move(outcome).value();
}

}  // namespace quorvel::capture
