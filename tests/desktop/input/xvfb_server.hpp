#pragma once
// A private Xvfb for one test: started on a display number the server picks
// itself (so parallel tests never collide), killed when the object goes.
#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

class XvfbServer {
 public:
  // Null, with the reason on standard error, when the server does not come up.
  // `extra_args` go to Xvfb after the usual ones (e.g. "-extension", "RECORD").
  static std::unique_ptr<XvfbServer> start(const std::vector<std::string>& extra_args = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N"
  const std::string& display() const { return display_; }
  // Ends the server now and waits for it: SIGTERM lets it close its clients'
  // connections in order, SIGKILL drops them as a crash would.
  void kill(int signal = SIGTERM);

 private:
  XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

}  // namespace quorvel::test
