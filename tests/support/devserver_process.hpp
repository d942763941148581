#pragma once
// A real quorvel-devserver on a free loopback port, seeded with the demo data
// and its admin API on, for the length of one test.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "api/http_transport.hpp"
#include "util/json.hpp"

namespace quorvel::test {

inline constexpr const char* kDemoEmail = "demo@quorvel.test";
inline constexpr const char* kDemoPassword = "demo-password";

class DevServer {
 public:
  struct Options {
    bool tls = false;
  };
  DevServer() : DevServer(Options{}) {}
  explicit DevServer(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  bool running() const { return pid_ > 0 && !url_.empty(); }
  // "http://127.0.0.1:PORT" (https with tls), no trailing slash.
  const std::string& url() const { return url_; }
  // The self-signed certificate of a --tls server.
  std::filesystem::path certificate() const { return dir_ / "tls-cert.pem"; }

  // One call of the admin API; the parsed answer (null when empty).
  Json admin(const std::string& method, const std::string& path, const Json& body = Json::object()) const;
  // Requests received so far (method, path, ...), oldest first.
  Json requests() const { return admin("GET", "/__admin/requests")["requests"]; }
  std::size_t count_requests(const std::string& method, const std::string& path) const;

  // An HTTP settings block that trusts this server's certificate.
  api::HttpSettings trusting_settings() const;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace quorvel::test
