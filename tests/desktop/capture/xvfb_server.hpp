#pragma once
// A private X server for one test, and coloured areas drawn on it.
#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace quorvel::test {

class XvfbServer {
 public:
  // Starts Xvfb on a free display with one screen "WxHxDEPTH" and any extra
  // arguments (such as "-extension", "MIT-SHM"); nullptr when it fails.
  static std::unique_ptr<XvfbServer> start(const std::string& screen, const std::vector<std::string>& extra = {});

  const std::string& display() const { return display_; }
  // Runs a command (xrandr, xsetroot) against this server; its exit status.
  int run(std::vector<std::string> argv) const;

 private:
  XvfbServer(std::unique_ptr<ChildProcess> process, std::string display)
      : process_(std::move(process)), display_(std::move(display)) {}
  std::unique_ptr<ChildProcess> process_;
  std::string display_;
};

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
