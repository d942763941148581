#pragma once
// The test's own X client: windows with the properties applications set,
// made active by setting the root property (no window manager) or by asking
// the window manager the way pagers and task bars do.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

class TestWindows {
 public:
  explicit TestWindows(const std::string& display);
  ~TestWindows();
  TestWindows(const TestWindows&) = delete;
  TestWindows& operator=(const TestWindows&) = delete;
  bool ok() const { return xcb_connection_has_error(conn_) == 0; }

  xcb_atom_t atom(const char* name);
  void set(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& bytes);
  void set32(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint32_t value);
  // A round trip: everything sent before it has been handled by the server.
  void sync();

  // An unmapped window as an application leaves it: WM_CLASS, the UTF-8
  // _NET_WM_NAME and the Latin-1 WM_NAME when given, _NET_WM_PID unless 0.
  xcb_window_t app_window(const std::string& wm_class, const std::optional<std::string>& net_name,
                          const std::optional<std::string>& wm_name, std::uint32_t pid);
  void map(xcb_window_t w);
  void destroy(xcb_window_t w);

  // Without a window manager: the test names the active window itself.
  void set_active(xcb_window_t w);
  // With one: a _NET_ACTIVE_WINDOW request from a pager, which window
  // managers honour without focus-stealing checks.
  void request_activation(xcb_window_t w);
  // The root's _NET_ACTIVE_WINDOW; nullopt when the property is not set.
  std::optional<xcb_window_t> active_window();
  // Polls the root property until it names `w` (XCB_WINDOW_NONE: no window,
  // or no property); false when time runs out.
  bool wait_until_active(xcb_window_t w, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Polls the manager's _NET_CLIENT_LIST until `w` is off it: the manager
  // has dealt with its going.
  bool wait_until_unlisted(xcb_window_t w, std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  std::vector<xcb_window_t> client_list();
  xcb_connection_t* conn_;
  xcb_window_t root_;
};

}  // namespace quorvel::test
