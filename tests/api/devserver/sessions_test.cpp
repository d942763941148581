// Password sign-in, device registration, expiry, refresh rotation and sign-out.
#include <thread>

#include "devserver_fixture.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::test {
namespace {

using Sessions = DevServerTest;

TEST_F(Sessions, RefusesBadSignInsWithTheErrorBody) {
  struct Case {
    const char* what;
    std::string body;
    const char* content_type;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"wrong password", R"({"email":"demo@quorvel.test","password":"nope"})", "application/json",
       401, "INVALID_CREDENTIALS"},
      {"unknown e-mail", R"({"email":"who@quorvel.test","password":"demo-password"})",
       "application/json", 401, "INVALID_CREDENTIALS"},
      {"password missing", R"({"email":"demo@quorvel.test"})", "application/json", 400,
       "VALIDATION_ERROR"},
      {"password not a string", R"({"email":"demo@quorvel.test","password":5})", "application/json",
       400, "VALIDATION_ERROR"},
      {"not JSON", "email=demo", "application/json", 400, "BAD_REQUEST"},
      {"an array", "[]", "application/json", 400, "BAD_REQUEST"},
      {"form body", "email=demo", "application/x-www-form-urlencoded", 415,
       "UNSUPPORTED_MEDIA_TYPE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply r = api().post_raw("/api/v1/auth/login", c.body, c.content_type);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.code(), c.code) << r.body;
    ASSERT_TRUE(r.json.is_object());
    EXPECT_TRUE(r.json["error"].contains("message") && r.json["error"]["message"].is_string());
    EXPECT_TRUE(r.json["error"].contains("details"));
  }
}

TEST_F(Sessions, DeviceSessionExpiresRotatesAndEndsAtSignOut) {
  const Reply login = api().post("/api/v1/auth/login",
                                 {{"email", "demo@quorvel.test"}, {"password", "demo-password"}});
  ASSERT_EQ(login.status, 200) << login.body;
  ASSERT_TRUE(login.json["token"].is_string());
  ASSERT_TRUE(util::parse_rfc3339_ms(login.json["expiresAt"].get<std::string>()).has_value());
  EXPECT_EQ(login.json["user"]["email"], "demo@quorvel.test");
  EXPECT_EQ(login.json["user"]["status"], "ACTIVE");

  const Json registration = {{"deviceId", new_uuid()},
                             {"deviceName", "build-box"},
                             {"platform", "linux"},
                             {"agentVersion", "1.3.0"}};
  EXPECT_EQ(api().post("/api/v1/agent/devices/register", registration).code(), "UNAUTHORIZED");
  const Reply reg = api().post("/api/v1/agent/devices/register", registration,
                               login.json["token"].get<std::string>());
  ASSERT_EQ(reg.status, 200) << reg.body;
  expect_device_token_response(reg.json);
  EXPECT_EQ(reg.json["device"]["name"], "build-box");
  const std::string access = reg.json["accessToken"];
  const std::string refresh = reg.json["refreshToken"];

  const Reply me = api().get("/api/v1/auth/me", access);
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json["user"], reg.json["user"]);

  ASSERT_EQ(api().post("/__admin/tokens/expire", Json::object()).status, 200);
  const Reply expired = api().get("/api/v1/auth/me", access);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.code(), "TOKEN_EXPIRED");

  const Reply renewed = api().post("/api/v1/auth/session/refresh", {{"refreshToken", refresh}});
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  ASSERT_EQ(renewed.json.size(), 3u) << renewed.body;
  const std::string access2 = renewed.json["accessToken"];
  const std::string refresh2 = renewed.json["refreshToken"];
  EXPECT_NE(refresh2, refresh);
  EXPECT_EQ(api().get("/api/v1/auth/me", access2).status, 200);

  // The presented refresh token is used up; only the rotated one works.
  const Reply reused = api().post("/api/v1/auth/session/refresh", {{"refreshToken", refresh}});
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(reused.code(), "INVALID_REFRESH_TOKEN");

  EXPECT_EQ(api().post_raw("/api/v1/auth/session/logout", "", "application/json", access2).status,
            204);
  const Reply after = api().get("/api/v1/auth/me", access2);
  EXPECT_EQ(after.status, 401);
  EXPECT_NE(after.code(), "TOKEN_EXPIRED") << "a signed-out session must not invite a refresh";
  EXPECT_EQ(api().post("/api/v1/auth/session/refresh", {{"refreshToken", refresh2}}).status, 401);
}

TEST_F(Sessions, TokenLifetimeAndTheSwitchForServersWithoutDeviceSessions) {
  api().scenario({{"tokenLifetimeSeconds", 1}, {"deviceSessions", false}});
  const Reply login = api().post("/api/v1/auth/login",
                                 {{"email", "demo@quorvel.test"}, {"password", "demo-password"}});
  ASSERT_EQ(login.status, 200);
  const std::string token = login.json["token"];

  const Reply reg = api().post("/api/v1/agent/devices/register",
                               {{"deviceId", new_uuid()},
                                {"deviceName", "x"},
                                {"platform", "linux"},
                                {"agentVersion", "1.3.0"}},
                               token);
  EXPECT_EQ(reg.status, 404) << reg.body;

  // The password session's token runs out after its second; poll, bounded.
  std::string code;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    code = api().get("/api/v1/auth/me", token).code();
    if (!code.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(code, "TOKEN_EXPIRED");
}

}  // namespace
}  // namespace quorvel::test
