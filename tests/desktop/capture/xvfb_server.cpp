#include "xvfb_server.hpp"

namespace quorvel::test {

std::unique_ptr<XvfbServer> XvfbServer::start(const std::string& screen, const std::vector<std::string>& extra) {
  // -displayfd: the server picks a free display and writes its number once it
  // accepts connections. -noreset keeps RandR monitors when clients leave.
  std::vector<std::string> argv = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-noreset", "-nolisten", "tcp"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto process = ChildProcess::start(argv);
  if (!process) return nullptr;
  auto number = process->read_line(std::chrono::seconds(20));
  if (!number || number->empty()) return nullptr;
  return std::unique_ptr<XvfbServer>(new XvfbServer(std::move(process), ":" + *number));
}

int XvfbServer::run(std::vector<std::string> argv) const { return run_command(argv, {{"DISPLAY", display_}}); }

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
