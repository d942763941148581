#include "test_windows.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace quorvel::test {

TestWindows::TestWindows(const std::string& display) {
  conn_ = xcb_connect(display.c_str(), nullptr);
  root_ = ok() ? xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root : xcb_window_t{XCB_WINDOW_NONE};
}

TestWindows::~TestWindows() { xcb_disconnect(conn_); }

xcb_atom_t TestWindows::atom(const char* name) {
  auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

void TestWindows::set(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& bytes) {
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<std::uint32_t>(bytes.size()),
                      bytes.data());
}

void TestWindows::set32(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint32_t value) {
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, property, type, 32, 1, &value);
}

void TestWindows::sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

xcb_window_t TestWindows::app_window(const std::string& wm_class, const std::optional<std::string>& net_name,
                                     const std::optional<std::string>& wm_name, std::uint32_t pid) {
  const xcb_window_t w = xcb_generate_id(conn_);
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  set(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wm_class);
  if (net_name) set(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), *net_name);
  if (wm_name) set(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, *wm_name);
  if (pid != 0) set32(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, pid);
  sync();
  return w;
}

void TestWindows::map(xcb_window_t w) {
  xcb_map_window(conn_, w);
  sync();
}

void TestWindows::destroy(xcb_window_t w) {
  xcb_destroy_window(conn_, w);
  sync();
}

void TestWindows::set_active(xcb_window_t w) {
  set32(root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, w);
  sync();
}

void TestWindows::request_activation(xcb_window_t w) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = w;
  event.type = atom("_NET_ACTIVE_WINDOW");
  event.data.data32[0] = 2;  // source: a pager
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  sync();
}

std::optional<xcb_window_t> TestWindows::active_window() {
  auto* r = xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
  std::optional<xcb_window_t> active;
  if (r != nullptr && xcb_get_property_value_length(r) >= 4) {
    active = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
  }
  std::free(r);
  return active;
}

bool TestWindows::wait_until_active(xcb_window_t w, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (active_window().value_or(XCB_WINDOW_NONE) != w) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<xcb_window_t> TestWindows::client_list() {
  auto* r = xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
  std::vector<xcb_window_t> list;
  if (r != nullptr) {
    const auto* begin = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    list.assign(begin, begin + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return list;
}

bool TestWindows::wait_until_unlisted(xcb_window_t w, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::vector<xcb_window_t> list = client_list();
    if (std::ranges::find(list, w) == list.end()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quorvel::test
