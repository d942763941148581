#pragma once
// Coloured areas drawn on a test's X server.
#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace quorvel::test {

// An undecorated window of one colour; the server paints it at once. Kept
// until destroyed, with its own connection.
class PaintedArea {
 public:
  PaintedArea(const std::string& display, int x, int y, int width, int height, std::uint32_t rgb);
  ~PaintedArea();
  PaintedArea(const PaintedArea&) = delete;
  PaintedArea& operator=(const PaintedArea&) = delete;
  bool ok() const { return ok_; }

 private:
  xcb_connection_t* conn_ = nullptr;
  bool ok_ = false;
};

}  // namespace quorvel::test
