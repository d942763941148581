#pragma once
// The engine on virtual time, signed in with a cached policy and a server
// that refuses connections at once, in UTC: the timer without the network.
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/policy/cached_policy.hpp"
#include "engine/engine.hpp"
#include "engine/account/api_access.hpp"
#include "engine/timer/timer.hpp"
#include "engine_fixture.hpp"
#include "support/scoped_env.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::test {

// 2027-01-15, the fixture's day, at hh:mm:ss UTC, in unix seconds.
constexpr std::int64_t at_utc(int h, int m, int s) {
  return 1'800'000'000 - 8 * 3600 + h * 3600 + m * 60 + s;
}

// One interval row as the tests look at it.
struct StoredInterval {
  std::string id;
  std::string project_id;
  std::optional<std::string> task_id;
  std::int64_t started_at = 0;  // unix seconds
  std::int64_t ended_at = 0;
  std::int64_t total_seconds = 0;
  std::int64_t active_seconds = 0;
  std::int64_t kept_idle_seconds = 0;
  bool is_open = false;
  bool held = false;
  std::optional<std::int64_t> hold_until;
};

// A loopback port nobody listens on: connections to it are refused at once.
inline int refused_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 9;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

class TimerTest : public EngineFixture {
 protected:
  // The wall clock at start-up, unix milliseconds; derived fixtures change it.
  explicit TimerTest(std::int64_t start_wall_ms = kStartWallMs) : start_wall_ms_(start_wall_ms) {}

  void SetUp() override {
    zone_.keep("TZ");
    setenv("TZ", "UTC", 1);
    tzset();
    clock = std::make_shared<runtime::VirtualClock>(start_wall_ms_);
    host = std::make_shared<host::SimulatedHost>(clock);
    // Small screens keep the screenshots taken along the way cheap.
    host->set_monitors({{320, 200, 0x336699}});
    start();
    sign_in_offline();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    zone_.restore();
    tzset();
  }

  // A session whose server refuses connections: policy refreshes and start
  // checks fail at once and the start goes on with the cached policy. Both
  // are stored, so they survive a restart.
  void sign_in_offline() {
    auto s = engine->lock();
    engine::Session session = test_session();
    session.api_base = "http://127.0.0.1:" + std::to_string(refused_port());
    s->session = session;
    s->policy = engine::PolicyState::defaults(session.user.id);
    s->policy.source = engine::PolicySource::Cache;
    s->policy.policy_version = "v1";
    ASSERT_TRUE(engine::persist_session(*engine, session));
    ASSERT_TRUE(engine::save_policy_cache(engine->store(), s->policy).ok());
  }

  void set_policy(const std::function<void(engine::PolicyState&)>& change) {
    auto s = engine->lock();
    change(s->policy);
  }

  Result<Json, engine::CommandError> start_timer(const std::string& project = "proj-1",
                                                 std::optional<std::string> task = std::nullopt) {
    return engine::start_tracking(engine, project, task);
  }
  void start_ok(const std::string& project = "proj-1", std::optional<std::string> task = std::nullopt) {
    auto r = start_timer(project, task);
    ASSERT_TRUE(r.ok()) << r.error().code << ": " << r.error().message;
    ASSERT_EQ((*r)["tracking"], true);
  }
  bool tracking() { return engine->lock()->tracking.has_value(); }

  // Ticks for `seconds` of virtual time.
  void advance(double seconds) { scheduler->advance(static_cast<std::int64_t>(seconds * 1000)); }
  // Input now, as the hook thread would deliver it.
  void input(activity::InputKind kind = activity::InputKind::KeyPress) { monitor->record_event(kind, now_s()); }

  std::vector<StoredInterval> intervals() {
    return engine->store().with_lock([](db::Connection& c) {
      std::vector<StoredInterval> out;
      auto rows = c.query(
          "SELECT interval_id, project_id, task_id, started_at, ended_at, total_seconds, active_seconds, "
          "kept_idle_seconds, is_open, held, hold_until FROM local_intervals ORDER BY started_at, is_open");
      EXPECT_TRUE(rows.ok());
      if (!rows) return out;
      for (const db::Row& r : *rows) {
        out.push_back({*r.text_at(0), *r.text_at(1), r.text_at(2), r.int64_at(3) / 1000, r.int64_at(4) / 1000,
                       r.int64_at(5), r.int64_at(6), r.int64_at(7), r.int64_at(8) == 1, r.int64_at(9) == 1,
                       r.optional_int64_at(10)});
      }
      return out;
    });
  }

  std::vector<Json> events(const std::string& name) {
    std::vector<Json> out;
    for (const auto& e : host->events()) {
      if (e.name == name) out.push_back(Json::parse(e.payload_json));
    }
    return out;
  }

  static std::string rfc(std::int64_t unix_s) { return util::format_rfc3339_s(unix_s, 0); }

  // Closed time of the signed-in user, as if tracked earlier today.
  void add_closed_time(std::int64_t started_at_s, std::int64_t seconds, const std::string& id) {
    engine->store().with_lock([&](db::Connection& c) {
      IntervalRow row;
      row.id = id;
      row.employee = "user-1";
      row.started_at = started_at_s * 1000;
      row.ended_at = (started_at_s + seconds) * 1000;
      row.total_seconds = seconds;
      insert_interval(c, row);
    });
    engine->refresh_figures(*engine->lock());
  }

 private:
  std::int64_t start_wall_ms_;
  ScopedEnv zone_;
};

}  // namespace quorvel::test
