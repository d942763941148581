#include "painted_area.hpp"

#include <cstdlib>

namespace quorvel::test {

PaintedArea::PaintedArea(const std::string& display, int x, int y, int width, int height, std::uint32_t rgb) {
  conn_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(conn_)) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  const xcb_window_t window = xcb_generate_id(conn_);
  const std::uint32_t values[] = {rgb, 1};  // TrueColor 24-bit: the pixel is 0xRRGGBB
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(conn_, window);
  // A round trip: once answered, the map (and its background) is done.
  free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  ok_ = true;
}

PaintedArea::~PaintedArea() {
  if (conn_) xcb_disconnect(conn_);
}

}  // namespace quorvel::test
