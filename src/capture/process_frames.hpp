#pragma once
#include <string>
#include <vector>

#include "capture/capture_error.hpp"
#include "capture/capture_types.hpp"
#include "capture/rgba_image.hpp"
#include "util/result.hpp"

namespace quorvel::capture {

inline constexpr std::uint32_t kShotWidthLimit = 1600;
inline constexpr int kShotQuality = 75;
inline constexpr std::uint32_t kThumbnailWidthLimit = 360;
inline constexpr int kThumbnailQuality = 60;
inline constexpr const char* kThumbnailPrefix = "data:image/webp;base64,";

// Turns monitor images into stored-ready shots: blur when asked, WebP, hash,
// and a thumbnail data URL of the first monitor. No black check here. Fails
// only with the encoder's "webp encoding failed: ..." text of a full image.
Result<CaptureOutcome, std::string> encode_shots(std::vector<RgbaImage> frames, bool blur);

// The black check (classified for `session` when it fails), then encode_shots
// (whose failure stays unclassified).
Result<CaptureOutcome, CaptureFailure> process_frames(std::vector<RgbaImage> frames, bool blur,
                                                                      const SessionKind& session);

}  // namespace quorvel::capture
