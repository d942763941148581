#pragma once
// An engine on virtual time (the engine tests' fixture) signed in, or about
// to be, against a real devserver on loopback, driven through the commands
// the page uses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/command_registry.hpp"
#include "db/local_store.hpp"
#include "engine_fixture.hpp"
#include "support/devserver_process.hpp"
#include "support/issued_token_watch.hpp"

namespace quorvel::test {

class AccountTest : public EngineFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running()) << "the devserver did not start";
    EngineFixture::SetUp();
  }
  // Whatever a test did, no token the server issued may reach a log.
  void TearDown() override {
    EngineFixture::TearDown();
    for (const std::string& line : token_watch.lines_with_tokens()) ADD_FAILURE() << "a token in the log: " << line;
  }

  commands::Reply run(const std::string& command, const Json& args = Json::object()) {
    return registry.dispatch(command, args, engine);
  }
  // The command's result; fails the test when it did not succeed.
  Json ok(const std::string& command, const Json& args = Json::object()) {
    const commands::Reply r = run(command, args);
    EXPECT_EQ(r.kind, commands::Reply::Kind::Ok) << command << ": " << r.value.dump();
    return r.value;
  }
  // The CommandError; fails the test when the command did not fail with one.
  Json failed(const std::string& command, const Json& args = Json::object()) {
    const commands::Reply r = run(command, args);
    EXPECT_EQ(r.kind, commands::Reply::Kind::CommandFailed) << command << ": " << r.value.dump();
    return r.value;
  }

  Json sign_in(const std::string& email = kDemoEmail, const std::string& password = kDemoPassword) {
    return ok("login", {{"apiBase", server.url()}, {"email", email}, {"password", password}});
  }

  std::optional<std::string> kv(const std::string& key) {
    auto v = engine->store().kv_get(key);
    EXPECT_TRUE(v.ok());
    return v.ok() ? *v : std::nullopt;
  }
  Json stored_session() {
    const auto text = kv("session");
    return text ? Json::parse(*text) : Json(nullptr);
  }

  void fault(const Json& rule) { server.admin("POST", "/__admin/faults", rule); }
  void scenario(const Json& patch) { server.admin("POST", "/__admin/scenario", patch); }
  // Requests of one method and path (after "/api/v1") the server received.
  std::vector<Json> received(const std::string& method, const std::string& path) {
    std::vector<Json> out;
    for (const Json& r : server.requests()) {
      if (r["method"] == method && r["path"] == "/api/v1" + path) out.push_back(r);
    }
    return out;
  }

  std::vector<Json> events(const std::string& name) {
    std::vector<Json> out;
    for (const auto& e : host->events()) {
      if (e.name == name) out.push_back(Json::parse(e.payload_json));
    }
    return out;
  }

  // As if the server had rejected the session.
  void mark_expired() {
    auto s = engine->lock();
    s->sync.auth_expired = true;
  }

  // Runs every job due within `ms` of virtual time.
  void advance_ms(std::int64_t ms) { scheduler->advance(ms); }

  // Makes every write (or delete) of one kv key fail inside SQLite.
  void refuse_kv(const std::string& key, const char* operation) {
    engine->store().with_lock([&](db::Connection& c) {
      const std::string sql = std::string("CREATE TRIGGER refuse_") + operation + " BEFORE " + operation +
                              " ON kv WHEN " + (std::string(operation) == "DELETE" ? "OLD" : "NEW") + ".key = '" +
                              key + "' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END";
      EXPECT_TRUE(c.exec(sql).ok());
    });
  }

  DevServer server;
  commands::CommandRegistry registry = commands::make_command_registry();
  IssuedTokenWatch token_watch;
};

}  // namespace quorvel::test
