#pragma once
// A Wayland server of our own in the test process, with no global but the
// core ones (no seat, no idle notification): the compositor no real one is.
#include <memory>
#include <string>

namespace quorvel::test {

class BareWaylandServer {
 public:
  static std::unique_ptr<BareWaylandServer> start();  // nullptr when it cannot listen
  ~BareWaylandServer();
  BareWaylandServer(const BareWaylandServer&) = delete;
  BareWaylandServer& operator=(const BareWaylandServer&) = delete;

  const std::string& socket_path() const { return path_; }

 private:
  struct State;
  explicit BareWaylandServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  std::string path_;
};

}  // namespace quorvel::test
