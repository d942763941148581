#pragma once
// A private Xvfb for one test: started on a display number the server picks
// itself (so parallel tests never collide), ended when the object goes.
#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

struct XvfbOptions {
  std::string screen = "1280x1024x24";  // screen 0 as "WxHxDEPTH"
  // After the usual arguments, such as "-extension", "MIT-SHM".
  std::vector<std::string> extra_args;
};

class XvfbServer {
 public:
  // Null, with the reason on standard error, when the server does not come up.
  static std::unique_ptr<XvfbServer> start(XvfbOptions options = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N"
  const std::string& display() const { return display_; }

  // Runs a command (xrandr, xsetroot) against this server; its exit status.
  int run(const std::vector<std::string>& argv) const;

  // Ends the server now and waits for it: SIGTERM lets it close its clients'
  // connections in order, SIGKILL drops them as a crash would.
  void kill(int signal = SIGTERM);

 private:
  XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

}  // namespace quorvel::test
