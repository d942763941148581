#pragma once
// The real quorvel-devserver as a child process: started with its own data
// folder, its URL read from the first line it prints, ended when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

struct DevServerOptions {
  bool admin = true;
  bool tls = false;
  bool seed = true;
  std::string email = "demo@quorvel.test";
  std::string password = "demo-password";
};

class DevServerProcess {
 public:
  DevServerProcess(const std::filesystem::path& data_dir, DevServerOptions options = {});
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  // Empty when the server did not come up (the test has been failed already).
  const std::string& url() const { return url_; }

  // Sends SIGTERM and waits (bounded); the exit status, or nullopt when it had
  // to be killed or was not running.
  std::optional<int> stop();

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace quorvel::test
