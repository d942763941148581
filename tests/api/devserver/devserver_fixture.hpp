#pragma once
// One devserver (seeded, with the admin API) per test, in its own folder.
#include <gtest/gtest.h>

#include <memory>

#include "devserver_client.hpp"
#include "support/devserver_process.hpp"
#include "store/store_test_support.hpp"

namespace quorvel::test {

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<DevServerProcess>(dir_.path(), options());
    ASSERT_FALSE(server_->url().empty());
    api_ = std::make_unique<Client>(server_->url());
  }

  virtual DevServerOptions options() const { return {}; }

  Client& api() { return *api_; }

  TempDir dir_;
  std::unique_ptr<DevServerProcess> server_;
  std::unique_ptr<Client> api_;
};

// The fields every device session answer must carry, with their JSON types.
inline void expect_device_token_response(const Json& j) {
  ASSERT_TRUE(j.is_object()) << j;
  for (const char* name :
       {"accessToken", "accessTokenExpiresAt", "refreshToken", "refreshTokenExpiresAt"}) {
    EXPECT_TRUE(j.contains(name) && j[name].is_string()) << name << " in " << j;
  }
  ASSERT_TRUE(j.contains("user") && j["user"].is_object()) << j;
  for (const char* name : {"id", "organizationId", "organizationName", "name", "email", "role",
                           "status", "timezone"}) {
    EXPECT_TRUE(j["user"].contains(name) && j["user"][name].is_string()) << name << " in " << j;
  }
  ASSERT_TRUE(j.contains("device") && j["device"].is_object()) << j;
  for (const char* name : {"id", "userId", "deviceId"}) {
    EXPECT_TRUE(j["device"].contains(name) && j["device"][name].is_string()) << name;
  }
  EXPECT_EQ(j["device"]["userId"], j["user"]["id"]);
}

}  // namespace quorvel::test
