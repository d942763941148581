#include "capture/wayland_capture_error.hpp"

namespace quorvel::capture {
namespace {

std::string portal_remedy(const wayland::DesktopSession& session) {
  if (session.desktop_is("GNOME")) {
    // GNOME asks once and keeps the answer: after a "Deny" it refuses
    // without asking, so the user must clear that answer to be asked again.
    return "Choose \u201cAllow\u201d when GNOME asks \u201cAllow Applications to Take Screenshots?\u201d. If it was "
           "refused, GNOME remembers that: turn on screenshots for Quorvel in Settings \u2192 Apps \u2192 Quorvel "
           "where it is listed, or clear the stored answer with \u201cflatpak permission-remove screenshot "
           "screenshot\u201d, and GNOME asks again at the next screenshot. xdg-desktop-portal and "
           "xdg-desktop-portal-gnome must be installed. Or log out and choose \u201cGNOME on Xorg\u201d on the "
           "login screen.";
  }
  if (session.desktop_is("KDE")) {
    return "Allow screenshots when Plasma asks (xdg-desktop-portal and xdg-desktop-portal-kde must be installed), "
           "or log out and choose \u201cPlasma (X11)\u201d on the login screen.";
  }
  return "Install xdg-desktop-portal with this desktop's backend (xdg-desktop-portal-wlr on sway and other wlroots "
         "desktops) and allow screenshots when asked, or log out and choose an Xorg session on the login screen.";
}

}  // namespace

std::string describe_capture_path(WaylandCapturePath path) {
  return path == WaylandCapturePath::Screencopy ? "screen capture through zwlr_screencopy_manager_v1"
                                                : "screen capture through the desktop portal";
}

CaptureError classify_wayland_capture_failure(WaylandCapturePath path, const std::string& detail,
                                              const wayland::DesktopSession& session) {
  if (path == WaylandCapturePath::Screencopy) {
    return {"SCREEN_CAPTURE_BLOCKED",
            "Screen capture through zwlr_screencopy_manager_v1 failed (" + detail +
                "). Check that no screen locker or compositor setting keeps applications from copying the screen."};
  }
  return {"WAYLAND_RESTRICTED",
          "Screen capture is restricted in this Wayland session: the compositor offers no "
          "zwlr_screencopy_manager_v1, and screen capture through the desktop portal failed (" +
              detail + "). " + portal_remedy(session)};
}

}  // namespace quorvel::capture
