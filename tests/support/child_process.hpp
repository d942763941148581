#pragma once
// Helper programs the desktop tests run: X servers, a session bus, xrandr.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
 public:
  // Starts argv[0] (searched in PATH) with this process's environment plus
  // `env`; its standard output is read through read_line. nullptr when it
  // cannot be started.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv, const EnvOverrides& env = {});
  ~ChildProcess();  // terminates it and waits
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of its output, or nullopt when none comes in time.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);

  // Its exit status once it has ended by itself within `timeout`, else
  // nullopt (it keeps running). -1 when a signal ended it.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);

 private:
  ChildProcess(pid_t pid, int out) : pid_(pid), out_(out) {}
  pid_t pid_;
  int out_;
  bool reaped_ = false;
  int exit_status_ = 0;
  std::string buffer_;
};

// Runs a command to its end; its exit status, or -1 when it could not run.
int run_command(const std::vector<std::string>& argv, const EnvOverrides& env = {});


}  // namespace quorvel::test
