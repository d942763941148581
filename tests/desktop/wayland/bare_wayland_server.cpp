#include "bare_wayland_server.hpp"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace quorvel::test {

struct BareWaylandServer::State {
  wl_display* display = nullptr;
  std::thread thread;
  std::string dir;
};

BareWaylandServer::BareWaylandServer(std::unique_ptr<State> state) : state_(std::move(state)) {
  path_ = state_->dir + "/wayland-bare";
}

std::unique_ptr<BareWaylandServer> BareWaylandServer::start() {
  auto state = std::make_unique<State>();
  char dir[] = "/tmp/quorvel-bare-wayland-XXXXXX";
  if (!mkdtemp(dir)) return nullptr;
  state->dir = dir;
  const std::string path = state->dir + "/wayland-bare";
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    if (fd >= 0) close(fd);
    std::filesystem::remove_all(state->dir);
    return nullptr;
  }
  state->display = wl_display_create();
  if (!state->display || wl_display_add_socket_fd(state->display, fd) != 0) {
    close(fd);
    if (state->display) wl_display_destroy(state->display);
    std::filesystem::remove_all(state->dir);
    return nullptr;
  }
  state->thread = std::thread([d = state->display] { wl_display_run(d); });
  return std::unique_ptr<BareWaylandServer>(new BareWaylandServer(std::move(state)));
}

BareWaylandServer::~BareWaylandServer() {
  wl_display_terminate(state_->display);
  state_->thread.join();
  wl_display_destroy(state_->display);
  std::filesystem::remove_all(state_->dir);
}

}  // namespace quorvel::test
