#include "devserver_client.hpp"

#include <gtest/gtest.h>

#include "util/rfc3339.hpp"
#include "util/uuid.hpp"

namespace quorvel::test {

std::string Reply::code() const {
  if (!json.is_object() || !json.contains("error") || !json["error"].is_object()) return {};
  return json["error"].value("code", "");
}

Client::Client(std::string url, std::optional<std::filesystem::path> ca_file)
    : url_(std::move(url)), http_(std::make_unique<httplib::Client>(url_)) {
  http_->set_connection_timeout(5);
  http_->set_read_timeout(20);
  if (ca_file) {
    http_->set_ca_cert_path(ca_file->c_str());
    http_->enable_server_certificate_verification(true);
  }
}

void Client::set_read_timeout(std::chrono::milliseconds t) {
  http_->set_read_timeout(t.count() / 1000, (t.count() % 1000) * 1000);
}

httplib::Headers Client::auth(const std::string& token) const {
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return h;
}

Reply Client::finish(httplib::Result result) {
  Reply r;
  if (!result) {
    r.error = result.error();
    return r;
  }
  r.transport_ok = true;
  r.status = result->status;
  r.body = result->body;
  for (const auto& [k, v] : result->headers) r.headers[k] = v;
  r.json = Json::parse(r.body, nullptr, false);
  if (r.json.is_discarded()) r.json = nullptr;
  return r;
}

Reply Client::get(const std::string& path, const std::string& token) {
  return finish(http_->Get(path.c_str(), auth(token)));
}

Reply Client::post(const std::string& path, const Json& body, const std::string& token) {
  return post_raw(path, body.dump(), "application/json", token);
}

Reply Client::post_raw(const std::string& path, const std::string& body, const std::string& type,
                       const std::string& token) {
  return finish(http_->Post(path.c_str(), auth(token), body, type.c_str()));
}

Reply Client::put(const std::string& path, const Json& body, const std::string& token) {
  return finish(http_->Put(path.c_str(), auth(token), body.dump(), "application/json"));
}

Reply Client::put_bytes(const std::string& absolute_url, const std::string& bytes,
                        const std::map<std::string, std::string>& headers) {
  EXPECT_EQ(absolute_url.rfind(url_, 0), 0u) << absolute_url << " is not on " << url_;
  const std::string path = absolute_url.substr(url_.size());
  httplib::Headers h;
  std::string type;
  for (const auto& [k, v] : headers) {
    if (k == "Content-Type") {
      type = v;
    } else {
      h.emplace(k, v);
    }
  }
  return finish(http_->Put(path.c_str(), h, bytes, type.c_str()));
}

Reply Client::del(const std::string& path) { return finish(http_->Delete(path.c_str())); }

void Client::scenario(const Json& patch) {
  const Reply r = post("/__admin/scenario", patch);
  ASSERT_EQ(r.status, 200) << r.body;
}

void Client::fault(const Json& rule) {
  const Reply r = post("/__admin/faults", rule);
  ASSERT_EQ(r.status, 201) << r.body;
}

Json Client::sign_in_device(const std::string& device_id, const std::string& device_name,
                            const std::string& email, const std::string& password) {
  const Reply login = post("/api/v1/auth/login", {{"email", email}, {"password", password}});
  EXPECT_EQ(login.status, 200) << login.body;
  if (login.status != 200) return nullptr;
  const Reply reg = post("/api/v1/agent/devices/register",
                         {{"deviceId", device_id},
                          {"deviceName", device_name},
                          {"platform", "linux"},
                          {"agentVersion", "1.3.0"}},
                         login.json["token"].get<std::string>());
  EXPECT_EQ(reg.status, 200) << reg.body;
  return reg.status == 200 ? reg.json : Json();
}

std::string new_uuid() { return util::new_uuid_v4(); }

std::string wire_time(std::int64_t offset_ms) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return util::format_rfc3339_ms(now + offset_ms, now);
}

}  // namespace quorvel::test
