#include "capture/capture_error.hpp"

#include <cstdlib>

namespace quorvel::capture {
namespace {

bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t follow;
    if (c < 0x80) follow = 0;
    else if ((c >> 5) == 0x6) follow = 1;
    else if ((c >> 4) == 0xe) follow = 2;
    else if ((c >> 3) == 0x1e) follow = 3;
    else return false;
    for (std::size_t k = 1; k <= follow; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += follow + 1;
  }
  return true;
}

bool equals_ignoring_ascii_case(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

SessionKind SessionKind::from_environment() {
  SessionKind k;
  if (const char* t = std::getenv("XDG_SESSION_TYPE")) {
    std::string text = t;
    if (valid_utf8(text)) k.xdg_session_type = std::move(text);
  }
  k.wayland_display_set = std::getenv("WAYLAND_DISPLAY") != nullptr;
  return k;
}

CaptureError classify_capture_failure(const std::string& detail, const SessionKind& session) {
  const bool wayland = (session.xdg_session_type && equals_ignoring_ascii_case(*session.xdg_session_type, "wayland")) ||
                       session.wayland_display_set;
  if (wayland) {
    return {"WAYLAND_RESTRICTED",
            "Screen capture is restricted in this Wayland session (" + detail +
                "). Log out and choose an \u201cXorg\u201d session on the login screen, or approve the "
                "screen-sharing portal prompt."};
  }
  return {"SCREEN_CAPTURE_BLOCKED", "Screen capture is unavailable (" + detail + ")."};
}

}  // namespace quorvel::capture
