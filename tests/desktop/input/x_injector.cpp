#include "x_injector.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quorvel::test {

std::unique_ptr<XInjector> XInjector::open(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(d);
    return nullptr;
  }
  // A key held while a test waits must not repeat into extra presses.
  XAutoRepeatOff(d);
  XSync(d, False);
  return std::unique_ptr<XInjector>(new XInjector(d));
}

XInjector::~XInjector() { XCloseDisplay(display_); }

void XInjector::key(bool press) {
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_a), press ? True : False, CurrentTime);
  XSync(display_, False);
}

void XInjector::button(unsigned button, bool press) {
  XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
  XSync(display_, False);
}

void XInjector::move_to(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

}  // namespace quorvel::test
