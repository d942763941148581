#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/api_client.hpp"
#include "credentials/credential_store.hpp"
#include "db/local_store.hpp"
#include "engine/account/api_access.hpp"
#include "engine/state/session.hpp"
#include "engine_fixture.hpp"
#include "support/devserver_process.hpp"
#include "util/log.hpp"
#include "engine/api_error_message.hpp"

namespace quorvel::test {
namespace {

using api::ApiClient;
using api::ApiError;

// A device session signed in on the devserver: access and refresh tokens.
struct DeviceLogin {
  engine::Session session;
  std::string refresh_token;
};

DeviceLogin sign_in_device(const DevServer& server) {
  const ApiClient anonymous(server.url(), std::nullopt);
  auto login = anonymous.send("POST", "/auth/login", Json{{"email", kDemoEmail}, {"password", kDemoPassword}});
  EXPECT_TRUE(login.ok()) << (login.ok() ? "" : login.error().text());
  const ApiClient with_login(server.url(), login->at("token").get<std::string>());
  auto reg = with_login.send("POST", "/agent/devices/register",
                             Json{{"deviceId", "7f3c1a52-8a4e-4d8b-9c1e-2f6a0b9d4e11"}, {"deviceName", "test-pc"},
                                  {"platform", "linux"}, {"agentVersion", "1.3.0"}});
  EXPECT_TRUE(reg.ok()) << (reg.ok() ? "" : reg.error().text());
  DeviceLogin out;
  out.session.api_base = server.url();
  out.session.token = reg->at("accessToken").get<std::string>();
  out.session.expires_at = reg->at("accessTokenExpiresAt").get<std::string>();
  out.session.user = engine::parse_auth_user(reg->at("user")).value();
  out.session.device_row_id = reg->at("device").at("id").get<std::string>();
  out.refresh_token = reg->at("refreshToken").get<std::string>();
  return out;
}

void fault(const DevServer& s, const Json& rule) { s.admin("POST", "/__admin/faults", rule); }

class ApiClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.running()); }
  DevServer server;
};

TEST_F(ApiClientTest, AnswersAreClassifiedByStatusAndBody) {
  const ApiClient anonymous(server.url(), std::nullopt);
  const ApiClient with_token(server.url(), std::string("not-a-real-token"));
  const std::string html = "<html><body>" + std::string(400, 'x') + "</body></html>";

  // An empty 2xx is null: fine where the answer is ignored, a bad response where a record is expected.
  fault(server, {{"path", "/api/v1/auth/me"}, {"status", 204}, {"count", 1}});
  auto empty = with_token.send("GET", "/auth/me");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->is_null());
  fault(server, {{"path", "/api/v1/auth/me"}, {"status", 200}, {"body", ""}, {"count", 1}});
  auto record = api::parse_answer<engine::AuthUser>(with_token.send("GET", "/auth/me"),
                                                    [](const Json& j) { return engine::parse_auth_user(j); });
  ASSERT_FALSE(record.ok());
  EXPECT_EQ(record.error().kind, ApiError::Kind::BadResponse);
  EXPECT_EQ(engine::api_error_to_command_error(record.error()).code, "BAD_RESPONSE");

  // A 401 to a request without a token is the server's own error.
  auto wrong_password = anonymous.send("POST", "/auth/login", Json{{"email", kDemoEmail}, {"password", "nope"}});
  ASSERT_FALSE(wrong_password.ok());
  EXPECT_EQ(wrong_password.error().kind, ApiError::Kind::Server);
  EXPECT_EQ(wrong_password.error().status, 401);
  EXPECT_FALSE(wrong_password.error().code.empty());

  // A 401 with a token and any code but TOKEN_EXPIRED, or no JSON at all: the session is gone.
  for (const Json& body : {Json{{"error", {{"code", "SESSION_REVOKED"}, {"message", "revoked"}}}}, Json("not json")}) {
    fault(server, {{"path", "/api/v1/auth/me"}, {"status", 401}, {"body", body}, {"count", 1}});
    auto rejected = with_token.send_with_refresh("GET", "/auth/me");
    ASSERT_FALSE(rejected.ok());
    EXPECT_EQ(rejected.error().kind, ApiError::Kind::Unauthorized);
    EXPECT_EQ(rejected.error().text(), "session expired");
  }
  // TOKEN_EXPIRED without a way to renew (a password session).
  fault(server, {{"path", "/api/v1/auth/me"}, {"status", 401},
                 {"body", {{"error", {{"code", "TOKEN_EXPIRED"}, {"message", "expired"}}}}}, {"count", 1}});
  EXPECT_EQ(with_token.send_with_refresh("GET", "/auth/me").error().kind, ApiError::Kind::Unauthorized);

  // A 500 with an HTML page: HTTP_ERROR and at most 300 characters of it.
  fault(server, {{"path", "/api/v1/auth/me"}, {"status", 500}, {"body", html}, {"count", 1}});
  auto broken = with_token.send("GET", "/auth/me");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().status, 500);
  EXPECT_EQ(broken.error().code, "HTTP_ERROR");
  EXPECT_EQ(broken.error().message, html.substr(0, 300));
  EXPECT_EQ(broken.error().text(), "500: HTTP_ERROR \u2014 " + html.substr(0, 300));
}

TEST_F(ApiClientTest, AnswersTooDeepOrTooBigAreRefusedNotFollowed) {
  // Deep enough to overflow the stack of whoever copies, prints or frees it.
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  const ApiClient anonymous(server.url(), std::nullopt);
  const Json login{{"email", kDemoEmail}, {"password", kDemoPassword}};

  fault(server, {{"path", "/api/v1/auth/login"}, {"status", 200}, {"body", deep}, {"count", 1}});
  auto answered = anonymous.send("POST", "/auth/login", login);
  ASSERT_FALSE(answered.ok());
  EXPECT_EQ(answered.error().kind, ApiError::Kind::BadResponse);
  EXPECT_EQ(answered.error().text(), "unexpected response: JSON nested deeper than 64 levels");

  // A success past the size no answer needs: dropped as it arrives.
  fault(server, {{"path", "/api/v1/auth/login"}, {"status", 200}, {"body", std::string(9 << 20, 'x')},
                 {"count", 1}});
  auto huge = anonymous.send("POST", "/auth/login", login);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().kind, ApiError::Kind::BadResponse);
  EXPECT_EQ(huge.error().text(), "unexpected response: the answer is larger than 8 MB");

  // 50 MB of text, plain and as a gzip bomb of some 50 KB on the wire.
  for (const bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "plain");
    fault(server, {{"path", "/api/v1/auth/login"}, {"status", 200}, {"body", "0000000000"}, {"repeat", 5'000'000},
                   {"gzip", gzip}, {"count", 1}});
    auto bomb = anonymous.send("POST", "/auth/login", login);
    ASSERT_FALSE(bomb.ok());
    EXPECT_EQ(bomb.error().text(), "unexpected response: the answer is larger than 8 MB");
  }

  // A body cut off inside a token: the error says where, never what it read.
  fault(server, {{"path", "/api/v1/auth/login"}, {"status", 200}, {"count", 1},
                 {"body", R"({"token":"eyJhbGciOiJIUzI1NiJ9.c2VjcmV0LWZyYWdtZW50)"}});
  auto cut = anonymous.send("POST", "/auth/login", login);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().text(), "unexpected response: invalid JSON at byte 52");

  const std::string deep_error = R"({"error":{"code":"NOPE","message":"no","details":)" + deep + "}}";
  fault(server, {{"path", "/api/v1/auth/login"}, {"status", 400}, {"body", deep_error}, {"count", 1}});
  auto refused = anonymous.send("POST", "/auth/login", login);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "HTTP_ERROR");
  EXPECT_EQ(refused.error().message, deep_error.substr(0, 300));
}

// The size cap stops the transfer, but the status still says what happened:
// a rejected session stays a rejected session, a server failure a server failure.
TEST_F(ApiClientTest, OversizedErrorAnswersAreClassifiedByTheirStatus) {
  const ApiClient anonymous(server.url(), std::nullopt);
  const ApiClient with_token(server.url(), std::string("not-a-real-token"));
  const std::string expired = Json{{"error", {{"code", "TOKEN_EXPIRED"}, {"message", "expired"}}}}.dump();
  struct Case {
    const char* name;
    int status;
    std::string body;
    int repeat;
    bool gzip;
    const ApiClient* client;
  };
  const std::vector<Case> cases = {
      // 12 MB inflated from a few KB on the wire.
      {"gzipped 503", 503, std::string(1000, 'x'), 12'000, true, &with_token},
      {"plain 500", 500, std::string(9 << 20, 'x'), 1, false, &anonymous},
      // Starts like the one 401 that may be renewed, but is cut off: no renewal.
      {"401 with a token", 401, expired + std::string(9 << 20, ' '), 1, false, &with_token},
      {"401 without a token", 401, std::string(9 << 20, 'x'), 1, false, &anonymous},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fault(server, {{"path", "/api/v1/auth/me"}, {"status", c.status}, {"body", c.body}, {"repeat", c.repeat},
                   {"gzip", c.gzip}, {"count", 1}});
    auto answer = c.client->send_with_refresh("GET", "/auth/me");
    ASSERT_FALSE(answer.ok());
    if (c.status == 401 && c.client == &with_token) {
      EXPECT_EQ(answer.error().kind, ApiError::Kind::Unauthorized);
      continue;
    }
    EXPECT_EQ(answer.error().kind, ApiError::Kind::Server);
    EXPECT_EQ(answer.error().status, c.status);
    EXPECT_EQ(answer.error().code, "HTTP_ERROR");
    EXPECT_EQ(answer.error().message, "the answer is larger than 8 MB");
  }
}

TEST_F(ApiClientTest, ErrorDetailsKeepOnlyTheMembersTheAgentActsOn) {
  const ApiClient anonymous(server.url(), std::nullopt);
  const Json login{{"email", kDemoEmail}, {"password", kDemoPassword}};
  Json many_missing = Json::array();
  for (int i = 0; i < 5000; ++i) many_missing.push_back("s" + std::to_string(i));
  struct Case {
    const char* name;
    Json details;
    api::ErrorDetails expected;
  };
  const Case cases[] = {
      {"every member, beside others",
       {{"settingsUrl", "https://q.test/settings"}, {"deviceName", "Office PC"}, {"missing", {"a", 7, "b"}},
        {"extra", {{"deep", {1, 2, 3}}}}},
       {"https://q.test/settings", "Office PC", {"a", "b"}}},
      {"members of the wrong types", {{"settingsUrl", 5}, {"deviceName", nullptr}, {"missing", "a"}}, {}},
      {"not an object", Json::array({"settingsUrl", "https://q.test"}), {}},
      {"a device name past any real one", {{"deviceName", std::string(10'000, 'n')}},
       {std::nullopt, std::string(2048, 'n'), {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fault(server, {{"path", "/api/v1/auth/login"}, {"status", 403}, {"count", 1},
                   {"body", {{"error", {{"code", "NOPE"}, {"message", "No."}, {"details", c.details}}}}}});
    const auto refused = anonymous.send("POST", "/auth/login", login);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "NOPE");
    EXPECT_EQ(refused.error().details, c.expected);
  }

  // A server's list of screenshots to send again is bounded, and so are its texts.
  fault(server, {{"path", "/api/v1/auth/login"}, {"status", 409}, {"count", 1},
                 {"body", {{"error", {{"code", std::string(500, 'C')}, {"message", std::string(5000, 'm')},
                                      {"details", {{"missing", many_missing}}}}}}}});
  const auto bounded = anonymous.send("POST", "/auth/login", login);
  ASSERT_FALSE(bounded.ok());
  EXPECT_EQ(bounded.error().details.missing.size(), 1000u);
  EXPECT_EQ(bounded.error().code, std::string(100, 'C'));
  EXPECT_EQ(bounded.error().message, std::string(1000, 'm'));
}

TEST_F(ApiClientTest, TransportFailuresAndTimeOutsAreNetworkErrors) {
  api::HttpSettings quick;
  quick.overall_timeout = std::chrono::milliseconds(300);
  const ApiClient client(server.url(), std::nullopt, {}, quick);
  fault(server, {{"path", "/api/v1/auth/login"}, {"delayMs", 3000}, {"count", 1}});
  auto slow = client.send("POST", "/auth/login", Json{{"email", kDemoEmail}, {"password", kDemoPassword}});
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().kind, ApiError::Kind::Network);
  EXPECT_EQ(engine::api_error_to_command_error(slow.error()).code, "OFFLINE");

  fault(server, {{"path", "/api/v1/auth/login"}, {"drop", true}, {"count", 1}});
  EXPECT_EQ(client.send("POST", "/auth/login", Json::object()).error().kind, ApiError::Kind::Network);

  const ApiClient nowhere("http://127.0.0.1:1", std::nullopt);
  auto refused = nowhere.send("GET", "/auth/me");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ApiError::Kind::Network);
  EXPECT_EQ(engine::api_error_to_command_error(refused.error()).message.rfind("Cannot reach the Quorvel server: ", 0), 0u);
}

TEST_F(ApiClientTest, TypedBaseUrlIsNormalisedAndTheAgentIdentifiesItself) {
  const ApiClient client("  " + server.url() + "///  ", std::nullopt);
  EXPECT_EQ(client.base_url(), server.url());
  server.admin("DELETE", "/__admin/requests");
  (void)client.send("POST", "/auth/login", Json{{"email", kDemoEmail}, {"password", kDemoPassword}});
  const Json seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["path"], "/api/v1/auth/login");
  EXPECT_EQ(seen[0]["authorization"], false);
  EXPECT_NE(seen[0]["headers"].dump().find("QuorvelDesktop/1.3.0"), std::string::npos);
}

TEST_F(ApiClientTest, ExpiredTokenIsRenewedOnceAndTheRequestRepeated) {
  const DeviceLogin login = sign_in_device(server);
  std::atomic<int> renewals{0};
  std::string renewed_with;
  const ApiClient client(server.url(), login.session.token, [&](const std::string& rejected) -> Result<std::string, ApiError> {
    ++renewals;
    renewed_with = rejected;
    const ApiClient anonymous(server.url(), std::nullopt);
    auto answer = anonymous.send("POST", "/auth/session/refresh", Json{{"refreshToken", login.refresh_token}});
    if (!answer) return Err{answer.error()};
    return answer->at("accessToken").get<std::string>();
  });
  server.admin("POST", "/__admin/tokens/expire");
  server.admin("DELETE", "/__admin/requests");
  auto me = client.send_with_refresh("GET", "/auth/me");
  ASSERT_TRUE(me.ok()) << me.error().text();
  EXPECT_EQ(renewals.load(), 1);
  EXPECT_EQ(renewed_with, login.session.token);
  EXPECT_NE(client.token(), login.session.token);
  EXPECT_EQ(server.count_requests("GET", "/api/v1/auth/me"), 2u);
  EXPECT_EQ(server.count_requests("POST", "/api/v1/auth/session/refresh"), 1u);
}

TEST_F(ApiClientTest, TlsIsVerifiedAgainstWhatTheClientTrusts) {
  DevServerOptions tls_options;
  tls_options.tls = true;
  DevServer tls(tls_options);
  ASSERT_TRUE(tls.running());
  ASSERT_EQ(tls.url().rfind("https://", 0), 0u);
  const Json login{{"email", kDemoEmail}, {"password", kDemoPassword}};
  const ApiClient untrusting(tls.url(), std::nullopt, {}, api::HttpSettings{});
  auto refused = untrusting.send("POST", "/auth/login", login);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ApiError::Kind::Network);
  const ApiClient trusting(tls.url(), std::nullopt, {}, tls.trusting_settings());
  EXPECT_TRUE(trusting.send("POST", "/auth/login", login).ok());
}

// The engine side: one renewal at a time, reused by a request rejected at the same moment.
class SessionRefreshTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_TRUE(server.running());
    login = sign_in_device(server);
    auto s = engine->lock();
    s->session = login.session;
  }
  DevServer server;
  DeviceLogin login;
};

TEST_F(SessionRefreshTest, TwoRejectedRequestsShareOneRenewal) {
  engine->credentials().store_refresh_token(login.session.user.id, login.refresh_token);
  server.admin("POST", "/__admin/tokens/expire");
  server.admin("DELETE", "/__admin/requests");
  std::optional<ApiClient> a, b;
  {
    auto s = engine->lock();
    a = engine::make_api_client(engine, *s);
    b = engine::make_api_client(engine, *s);
  }
  ASSERT_TRUE(a && b && a->has_refresh_hook());
  api::ApiResult ra = Err{ApiError::unauthorized()}, rb = Err{ApiError::unauthorized()};
  std::thread ta([&] { ra = a->send_with_refresh("GET", "/auth/me"); });
  std::thread tb([&] { rb = b->send_with_refresh("GET", "/auth/me"); });
  ta.join();
  tb.join();
  EXPECT_TRUE(ra.ok()) << ra.error().text();
  EXPECT_TRUE(rb.ok()) << rb.error().text();
  EXPECT_EQ(server.count_requests("POST", "/api/v1/auth/session/refresh"), 1u);

  // The renewed session is installed, persisted, and the rotated refresh token kept.
  auto s = engine->lock();
  EXPECT_NE(s->session->token, login.session.token);
  const auto stored = engine::parse_session(Json::parse(*engine->store().kv_get("session").value()));
  EXPECT_EQ(stored->token, s->session->token);
  EXPECT_NE(engine->credentials().read_refresh_token(login.session.user.id), login.refresh_token);
}

TEST_F(SessionRefreshTest, RejectedRenewalEndsTheSessionOnceAndUnreachableLeavesIt) {
  engine->credentials().store_refresh_token(login.session.user.id, "revoked-refresh-token");
  server.admin("POST", "/__admin/tokens/expire");
  LogCapture log(quorvel::log::engine());
  host->clear_events();
  for (int i = 0; i < 2; ++i) {
    std::optional<ApiClient> client;
    {
      auto s = engine->lock();
      client = engine::make_api_client(engine, *s);
    }
    if (!client) break;  // expired: no client is made any more
    auto r = client->send_with_refresh("GET", "/auth/me");
    ASSERT_FALSE(r.ok());
    ASSERT_EQ(r.error().kind, ApiError::Kind::Unauthorized);
    engine::mark_auth_expired(*engine);
  }
  EXPECT_EQ(snapshot()["sync"]["authExpired"], true);
  std::size_t expired_events = 0;
  for (const auto& e : host->events()) expired_events += e.name == "quorvel://auth-expired";
  EXPECT_EQ(expired_events, 1u);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_NE(log.lines()[0].find("tracker session ended ("), std::string::npos);

  // Unreachable server: the error comes back and the session stays as it was.
  {
    auto s = engine->lock();
    s->sync.auth_expired = false;
    s->session->api_base = "http://127.0.0.1:1";
  }
  auto outcome = engine::refresh_session(engine, login.session.token);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind, ApiError::Kind::Network);
  auto s = engine->lock();
  EXPECT_EQ(s->session->token, login.session.token);
  EXPECT_FALSE(s->sync.auth_expired);
}

}  // namespace
}  // namespace quorvel::test
