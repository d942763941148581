#pragma once
// The real quorvel-devserver as a child process on a free loopback port.
// DevServerProcess runs it on a given data folder; DevServer runs it on a
// folder of its own, seeded and with the admin API, for the length of a test.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "api/http_transport.hpp"
#include "util/json.hpp"

namespace quorvel::test {

inline constexpr const char* kDemoEmail = "demo@quorvel.test";
inline constexpr const char* kDemoPassword = "demo-password";

struct DevServerOptions {
  bool admin = true;
  bool tls = false;
  bool seed = true;
  std::string email = kDemoEmail;
  std::string password = kDemoPassword;
};

class DevServerProcess {
 public:
  // The test has been failed already when the server did not come up.
  DevServerProcess(const std::filesystem::path& data_dir, DevServerOptions options = {});
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  // "http://127.0.0.1:PORT" (https with tls), no trailing slash; empty when
  // the server did not start.
  const std::string& url() const { return url_; }

  // Sends SIGTERM and waits (bounded, failing the test past it); the exit
  // status, or nullopt when it had to be killed or was not running.
  std::optional<int> stop();

 private:
  pid_t pid_ = -1;
  std::string url_;
};

class DevServer {
 public:
  DevServer() : DevServer(DevServerOptions{}) {}
  explicit DevServer(DevServerOptions options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  bool running() const { return !process_->url().empty(); }
  const std::string& url() const { return process_->url(); }
  // The self-signed certificate of a --tls server.
  std::filesystem::path certificate() const { return dir_ / "tls-cert.pem"; }

  // One call of the admin API; the parsed answer (null when empty).
  Json admin(const std::string& method, const std::string& path,
             const Json& body = Json::object()) const;
  // Requests received so far (method, path, ...), oldest first.
  Json requests() const { return admin("GET", "/__admin/requests")["requests"]; }
  std::size_t count_requests(const std::string& method, const std::string& path) const;

  // An HTTP settings block that trusts this server's certificate.
  api::HttpSettings trusting_settings() const;

 private:
  std::filesystem::path dir_;
  std::optional<DevServerProcess> process_;
};

}  // namespace quorvel::test
