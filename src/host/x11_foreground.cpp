#include "host/x11_foreground.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "host/window_names.hpp"

namespace quorvel::host {
namespace {

// Property lengths are in 32-bit units; a title past 16 KiB is cut anyway.
constexpr std::uint32_t kMaxPropertyWords = 4096;

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Connection {
  xcb_connection_t* conn = nullptr;
  ~Connection() {
    if (conn != nullptr) xcb_disconnect(conn);
  }
};

xcb_atom_t atom_reply(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_intern_atom_cookie_t intern(xcb_connection_t* c, std::string_view name) {
  return xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data());
}

xcb_get_property_cookie_t get(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  return xcb_get_property(c, 0, w, property, type, 0, kMaxPropertyWords);
}

// The property's bytes, or nullopt when it is missing or the request failed.
std::optional<std::string> bytes_of(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, &error));
  std::free(error);
  if (!r || r->type == XCB_ATOM_NONE) return std::nullopt;
  const auto* data = static_cast<const char*>(xcb_get_property_value(r.get()));
  const int length = xcb_get_property_value_length(r.get());
  return std::string(data, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::optional<std::uint32_t> cardinal_of(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  auto bytes = bytes_of(c, cookie);
  if (!bytes || bytes->size() < 4) return std::nullopt;
  std::uint32_t v = 0;
  std::memcpy(&v, bytes->data(), 4);
  return v;
}

}  // namespace

X11Foreground read_x11_foreground(const char* display_name, std::uint32_t own_pid) {
  Connection x;
  int screen_number = 0;
  x.conn = xcb_connect(display_name, &screen_number);
  xcb_connection_t* c = x.conn;
  if (xcb_connection_has_error(c) != 0) return {};
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return {};
  const xcb_window_t root = screens.data->root;

  // Every request goes out before the first answer is awaited.
  const auto active_cookie = intern(c, "_NET_ACTIVE_WINDOW");
  const auto pid_cookie = intern(c, "_NET_WM_PID");
  const auto name_cookie = intern(c, "_NET_WM_NAME");
  const auto utf8_cookie = intern(c, "UTF8_STRING");
  const xcb_atom_t active_atom = atom_reply(c, active_cookie);
  const xcb_atom_t pid_atom = atom_reply(c, pid_cookie);
  const xcb_atom_t name_atom = atom_reply(c, name_cookie);
  const xcb_atom_t utf8_atom = atom_reply(c, utf8_cookie);
  if (active_atom == XCB_ATOM_NONE) return {};

  const auto active = cardinal_of(c, get(c, root, active_atom, XCB_ATOM_WINDOW));
  if (!active || *active == 0) return {};
  const xcb_window_t w = *active;

  const auto pid_request = get(c, w, pid_atom, XCB_ATOM_CARDINAL);
  const auto geometry_request = xcb_get_geometry(c, w);
  const auto net_name_request = get(c, w, name_atom, utf8_atom);
  const auto wm_name_request = get(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  const auto class_request = get(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);

  const std::uint32_t pid = cardinal_of(c, pid_request).value_or(0);
  xcb_generic_error_t* gone = nullptr;
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometry_request, &gone));
  const bool exists = geometry != nullptr && gone == nullptr;
  std::free(gone);
  std::optional<std::string> title = name_atom != XCB_ATOM_NONE ? bytes_of(c, net_name_request) : std::nullopt;
  auto wm_name = bytes_of(c, wm_name_request);
  auto wm_class = bytes_of(c, class_request);
  if (!exists) return {};
  if (pid != 0 && pid == own_pid) return {std::string("Quorvel Desktop Tracker"), std::string("Quorvel")};

  return window_names(title, wm_name, wm_class);
}

}  // namespace quorvel::host
