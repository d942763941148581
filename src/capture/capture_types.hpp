#pragma once
// What a capture hands back: the encoded shots, or why there are none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::capture {

// A classified capture failure; reaches a command as a CommandError with the
// same code and message.
struct CaptureError {
  std::string code;  // "SCREEN_CAPTURE_BLOCKED" or "WAYLAND_RESTRICTED"
  std::string message;
};

struct CapturedShot {
  std::uint32_t monitor_index = 0;
  std::vector<std::uint8_t> webp;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t phash = 0;
  bool blurred = false;
};

struct CaptureOutcome {
  std::vector<CapturedShot> shots;
  std::optional<std::string> thumbnail_data_url;
};

// A capture either fails classified, or with a plain encoding failure text.
struct CaptureFailure {
  std::optional<CaptureError> classified;
  std::string text;
};

}  // namespace quorvel::capture
