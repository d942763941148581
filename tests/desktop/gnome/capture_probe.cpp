// Captures the GNOME session named by its arguments the way the agent does,
// as the session's own user: the portal names its caller from /proc and
// refuses a caller of another user.
//   quorvel-gnome-capture-probe WAYLAND_SOCKET
// Prints "probe ok PATH" or "probe error CODE MESSAGE", then one line
// "shot WIDTH HEIGHT" per monitor or "capture error CODE MESSAGE".
#include <cstdio>

#include "capture/desktop_capture.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WAYLAND_SOCKET\n", argv[0]);
    return 2;
  }
  quorvel::wayland::DesktopSession session;
  session.type = quorvel::wayland::SessionType::Wayland;
  session.wayland_display = argv[1];
  session.current_desktop = "GNOME";
  auto path = quorvel::capture::probe_capture_path(session);
  if (path) {
    std::printf("probe ok %s\n", path->c_str());
  } else {
    std::printf("probe error %s %s\n", path.error().code.c_str(), path.error().message.c_str());
  }
  auto outcome = quorvel::capture::capture_desktop(false, session);
  if (outcome) {
    for (const auto& shot : outcome->shots) std::printf("shot %u %u\n", shot.width, shot.height);
  } else if (outcome.error().classified) {
    std::printf("capture error %s %s\n", outcome.error().classified->code.c_str(),
                outcome.error().classified->message.c_str());
  } else {
    std::printf("capture error - %s\n", outcome.error().text.c_str());
  }
  return 0;
}
