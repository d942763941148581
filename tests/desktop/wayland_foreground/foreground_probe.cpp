// Prints what WaylandForeground sees, for a compositor that grants its
// protocol only to a program it can name by its desktop entry (KWin): the
// test runs this as the session's user. First line "interface NAME" or
// "error TEXT"; then "front APP<TAB>TITLE" ("-" for a missing field) at the
// start and whenever the window in front changes, until it is ended.
#include <chrono>
#include <iostream>
#include <thread>

#include "host/wayland_foreground.hpp"
#include "wayland/desktop_session.hpp"

int main() {
  const auto session = quorvel::wayland::detect_desktop_session();
  auto foreground = quorvel::host::WaylandForeground::connect(session);
  if (!foreground) {
    std::cout << "error " << foreground.error() << std::endl;
    return 1;
  }
  std::cout << "interface " << (*foreground)->interface_name() << std::endl;
  std::string shown;
  for (;;) {
    const auto front = (*foreground)->current();
    const std::string line = front.app.value_or("-") + '\t' + front.title.value_or("-");
    if (line != shown) {
      std::cout << "front " << line << std::endl;
      shown = line;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
