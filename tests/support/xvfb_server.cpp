#include "support/xvfb_server.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace quorvel::test {
namespace {

constexpr int kStartLimitMs = 15'000;

// Xvfb writes its display number and a newline to the -displayfd descriptor
// once it accepts connections.
std::string read_display_number(int fd) {
  std::string number;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kStartLimitMs) <= 0) return {};
    char c = 0;
    if (read(fd, &c, 1) != 1) return {};
    if (c == '\n') return number;
    number += c;
  }
}

void stop_process(pid_t pid, int signal = SIGTERM) {
  ::kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(XvfbOptions options) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  const std::string fd = std::to_string(fds[1]);
  // -noreset keeps root properties and RandR monitors when the last client leaves.
  std::vector<std::string> args = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                   options.screen, "-nolisten",  "tcp", "-noreset"};
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(fds[1]);
  const std::string number = read_display_number(fds[0]);
  close(fds[0]);
  if (number.empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    stop_process(pid);
    return nullptr;
  }
  return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number));
}

int XvfbServer::run(const std::vector<std::string>& argv) const {
  return run_command(argv, {{"DISPLAY", display_}});
}

void XvfbServer::kill(int signal) {
  if (pid_ <= 0) return;
  stop_process(pid_, signal);
  pid_ = -1;
}

XvfbServer::~XvfbServer() { kill(); }

}  // namespace quorvel::test
