#pragma once
// A small HTTP client for the devserver tests: JSON in, status and JSON out,
// plus the admin calls the tests use to set the stage.
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "util/json.hpp"

namespace quorvel::test {

struct Reply {
  bool transport_ok = false;
  httplib::Error error = httplib::Error::Unknown;
  int status = 0;
  std::string body;
  Json json;  // the parsed body, or null
  std::map<std::string, std::string> headers;

  // The code of an error body, or "" when there is none.
  std::string code() const;
};

class Client {
 public:
  // `ca_file`: trust exactly this certificate (for https URLs).
  explicit Client(std::string url, std::optional<std::filesystem::path> ca_file = std::nullopt);

  Reply get(const std::string& path, const std::string& token = "");
  Reply post(const std::string& path, const Json& body, const std::string& token = "");
  Reply post_raw(const std::string& path, const std::string& body, const std::string& type,
                 const std::string& token = "");
  Reply put(const std::string& path, const Json& body, const std::string& token = "");
  // Any URL on the same server (upload URLs), raw bytes, headers as given.
  Reply put_bytes(const std::string& absolute_url, const std::string& bytes,
                  const std::map<std::string, std::string>& headers);
  Reply del(const std::string& path);

  void set_read_timeout(std::chrono::milliseconds t);

  // Admin helpers that fail the test when the server refuses them.
  void scenario(const Json& patch);
  void fault(const Json& rule);

  // Signs in with the demo account and registers a device; the DeviceTokenResponse.
  Json sign_in_device(const std::string& device_id, const std::string& device_name,
                      const std::string& email = "demo@quorvel.test",
                      const std::string& password = "demo-password");

  const std::string& url() const { return url_; }

 private:
  Reply finish(httplib::Result result);
  httplib::Headers auth(const std::string& token) const;

  std::string url_;
  std::unique_ptr<httplib::Client> http_;
};

std::string new_uuid();
// The current time in the wire form, shifted by `offset_ms`.
std::string wire_time(std::int64_t offset_ms = 0);

}  // namespace quorvel::test
