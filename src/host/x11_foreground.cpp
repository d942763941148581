#include "host/x11_foreground.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/compound_text.hpp"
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

// A text property of any type: its bytes and the type the client stored.
struct TypedBytes {
  std::string bytes;
  xcb_atom_t type = XCB_ATOM_NONE;
};

std::optional<TypedBytes> typed_bytes_of(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, &error));
  std::free(error);
  if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return std::nullopt;
  const auto* data = static_cast<const char*>(xcb_get_property_value(r.get()));
  const int length = xcb_get_property_value_length(r.get());
  return TypedBytes{std::string(data, static_cast<std::size_t>(length > 0 ? length : 0)), r->type};
}

std::optional<std::uint32_t> cardinal_of(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  auto bytes = bytes_of(c, cookie);
  if (!bytes || bytes->size() < 4) return std::nullopt;
  std::uint32_t v = 0;
  std::memcpy(&v, bytes->data(), 4);
  return v;
}

struct Atoms {
  xcb_atom_t active = XCB_ATOM_NONE, pid = XCB_ATOM_NONE, net_name = XCB_ATOM_NONE, utf8 = XCB_ATOM_NONE,
             compound = XCB_ATOM_NONE;
  bool operator==(const Atoms&) const = default;
};

struct AtomRequests {
  xcb_intern_atom_cookie_t active, pid, net_name, utf8, compound;
};

AtomRequests request_atoms(xcb_connection_t* c) {
  return {intern(c, "_NET_ACTIVE_WINDOW"), intern(c, "_NET_WM_PID"), intern(c, "_NET_WM_NAME"),
          intern(c, "UTF8_STRING"), intern(c, "COMPOUND_TEXT")};
}

Atoms atoms_of(xcb_connection_t* c, const AtomRequests& r) {
  return {atom_reply(c, r.active), atom_reply(c, r.pid), atom_reply(c, r.net_name), atom_reply(c, r.utf8),
          atom_reply(c, r.compound)};
}

// Either name may be stored in any of the types X11 allows for text; a type
// nobody can read gives no title, so the other name is asked.
std::optional<TitleProperty> title_of(const std::optional<TypedBytes>& p, const Atoms& atoms, const char* display) {
  if (!p) return std::nullopt;
  if (p->type == XCB_ATOM_STRING) return TitleProperty(p->bytes, TextEncoding::Latin1);
  if (atoms.utf8 != XCB_ATOM_NONE && p->type == atoms.utf8) return TitleProperty(p->bytes);
  if (atoms.compound != XCB_ATOM_NONE && p->type == atoms.compound) {
    if (auto text = compound_text_to_utf8(display, p->bytes)) return TitleProperty(std::move(*text));
  }
  return std::nullopt;
}

struct WindowRequests {
  xcb_get_property_cookie_t pid;
  xcb_get_geometry_cookie_t geometry;
  std::optional<xcb_get_property_cookie_t> net_name;
  xcb_get_property_cookie_t wm_name, wm_class;
};

WindowRequests request_window(xcb_connection_t* c, xcb_window_t w, const Atoms& atoms) {
  WindowRequests r;
  r.pid = get(c, w, atoms.pid, XCB_ATOM_CARDINAL);
  r.geometry = xcb_get_geometry(c, w);
  if (atoms.net_name != XCB_ATOM_NONE) r.net_name = get(c, w, atoms.net_name, XCB_GET_PROPERTY_TYPE_ANY);
  r.wm_name = get(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
  r.wm_class = get(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  return r;
}

void discard(xcb_connection_t* c, const WindowRequests& r) {
  xcb_discard_reply(c, r.pid.sequence);
  xcb_discard_reply(c, r.geometry.sequence);
  if (r.net_name) xcb_discard_reply(c, r.net_name->sequence);
  xcb_discard_reply(c, r.wm_name.sequence);
  xcb_discard_reply(c, r.wm_class.sequence);
}

X11Foreground window_answer(xcb_connection_t* c, const WindowRequests& r, const Atoms& atoms, const char* display,
                            std::uint32_t own_pid) {
  const std::uint32_t pid = cardinal_of(c, r.pid).value_or(0);
  xcb_generic_error_t* gone = nullptr;
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, r.geometry, &gone));
  const bool exists = geometry != nullptr && gone == nullptr;
  std::free(gone);
  const auto net_name = r.net_name ? typed_bytes_of(c, *r.net_name) : std::nullopt;
  const auto wm_name = typed_bytes_of(c, r.wm_name);
  auto wm_class = bytes_of(c, r.wm_class);
  if (!exists) return {};
  if (pid != 0 && pid == own_pid) return {std::string("Quorvel Desktop Tracker"), std::string("Quorvel")};
  return window_names(title_of(net_name, atoms, display), title_of(wm_name, atoms, display), wm_class);
}

// What the last sample learnt of a display: its atoms, which change only
// when the server starts again, and the window then in front, which mostly
// still is. Requests built on them go out with the requests that check them,
// so a right guess saves the two waits for the server that follow the
// connection; a wrong one is thrown away and costs nothing more than
// asking afresh.
struct Remembered {
  std::string display;
  xcb_window_t root = XCB_WINDOW_NONE;
  Atoms atoms;
  xcb_window_t window = XCB_WINDOW_NONE;
};

std::mutex remembered_mutex;
Remembered remembered;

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

  const char* display_env = display_name != nullptr ? display_name : std::getenv("DISPLAY");
  Remembered guess;
  guess.display = display_env != nullptr ? display_env : "";
  {
    std::lock_guard lock(remembered_mutex);
    if (remembered.display == guess.display && remembered.root == root) guess = remembered;
  }
  const bool guessing = guess.atoms.active != XCB_ATOM_NONE;

  // Every request goes out before the first answer is awaited.
  const AtomRequests atom_requests = request_atoms(c);
  std::optional<xcb_get_property_cookie_t> guessed_active;
  std::optional<WindowRequests> guessed_window;
  if (guessing) {
    guessed_active = get(c, root, guess.atoms.active, XCB_ATOM_WINDOW);
    if (guess.window != XCB_WINDOW_NONE) guessed_window = request_window(c, guess.window, guess.atoms);
  }
  const Atoms atoms = atoms_of(c, atom_requests);
  const bool atoms_held = guessing && atoms == guess.atoms;

  std::optional<std::uint32_t> active;
  if (atoms_held) {
    active = cardinal_of(c, *guessed_active);
  } else {
    if (guessed_active) xcb_discard_reply(c, guessed_active->sequence);
    if (atoms.active != XCB_ATOM_NONE) active = cardinal_of(c, get(c, root, atoms.active, XCB_ATOM_WINDOW));
  }
  const xcb_window_t w = active.value_or(XCB_WINDOW_NONE);
  {
    std::lock_guard lock(remembered_mutex);
    remembered = {guess.display, root, atoms, w};
  }

  X11Foreground front;
  if (guessed_window && atoms_held && w == guess.window) {
    front = window_answer(c, *guessed_window, atoms, display_name, own_pid);
  } else {
    if (guessed_window) discard(c, *guessed_window);
    if (w != XCB_WINDOW_NONE) front = window_answer(c, request_window(c, w, atoms), atoms, display_name, own_pid);
  }
  return front;
}

}  // namespace quorvel::host
