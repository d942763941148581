#include "capture/process_frames.hpp"

#include "capture/base64.hpp"
#include "capture/black_check.hpp"
#include "capture/perceptual_hash.hpp"
#include "capture/privacy_blur.hpp"
#include "capture/webp_encoder.hpp"

namespace quorvel::capture {

Result<CaptureOutcome, std::string> encode_shots(std::vector<RgbaImage> frames, bool blur) {
  CaptureOutcome outcome;
  outcome.shots.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The blurred image stands for the capture from here on, the hash included.
    if (blur) frames[i] = privacy_blur(std::move(frames[i]));
    const RgbaImage& image = frames[i];

    auto full = encode_webp(image, kShotWidthLimit, kShotQuality);
    if (!full) return Err{std::move(full).error()};
    if (i == 0) {
      // A thumbnail is a nicety: without one the capture still counts.
      if (auto thumb = encode_webp(image, kThumbnailWidthLimit, kThumbnailQuality)) {
        outcome.thumbnail_data_url = kThumbnailPrefix + base64_encode(thumb->bytes);
      }
    }
    CapturedShot shot;
    shot.monitor_index = static_cast<std::uint32_t>(i);
    shot.webp = std::move(full->bytes);
    shot.width = full->size.width;
    shot.height = full->size.height;
    shot.phash = perceptual_hash(image);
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
