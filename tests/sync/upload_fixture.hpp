#pragma once
// A signed-in engine on virtual time that starts at the real time (the
// devserver judges intervals by its own clock), with queue rows written the
// way the timer writes them and readers of what became of them.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "account_fixture.hpp"
#include "db/local_store.hpp"
#include "store/store_test_support.hpp"
#include "sync/sync_pass.hpp"
#include "util/uuid.hpp"

namespace quorvel::test {

inline constexpr const char* kWebsiteProject = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11";

struct QueuedInterval {
  std::int64_t ended_s_ago = 60;
  std::int64_t total_seconds = 60;
  int held = 0;
  std::optional<std::int64_t> hold_until_from_now{};
  int sync_attempts = 0;
  std::int64_t next_attempt_at = 0;
};

class UploadTest : public AccountTest {
 protected:
  void SetUp() override {
    const auto real = std::chrono::system_clock::now().time_since_epoch();
    clock = std::make_shared<runtime::VirtualClock>(std::chrono::duration_cast<std::chrono::seconds>(real).count() *
                                                    1000);
    host = std::make_shared<host::SimulatedHost>(clock);
    AccountTest::SetUp();
    if (HasFatalFailure()) return;
    sign_in();
    const Json user = snapshot()["user"];
    ASSERT_TRUE(user.is_object());
    employee = user["id"].get<std::string>();
    organization = user["organizationId"].get<std::string>();
  }

  std::int64_t now_ms() const { return clock->wall_ms(); }

  std::string add_interval(const QueuedInterval& q = {}, std::optional<std::string> employee_id = std::nullopt) {
    const std::string id = util::new_uuid_v4();
    const std::int64_t ended = now_ms() - q.ended_s_ago * 1000;
    const std::int64_t started = ended - q.total_seconds * 1000;
    const std::optional<std::int64_t> hold_until =
        q.hold_until_from_now ? std::optional<std::int64_t>(now_s() + *q.hold_until_from_now) : std::nullopt;
    engine->store().with_lock([&](db::Connection& c) {
      auto done = c.execute(
          "INSERT INTO local_intervals (interval_id, employee_id, organization_id, project_id, started_at, ended_at, "
          "total_seconds, active_seconds, idle_seconds, activity_percentage, keystrokes_count, mouse_clicks_count, "
          "is_open, held, hold_until, sync_attempts, next_attempt_at, apps_json, policy_version, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 0, 17, 3, 0, ?9, ?10, ?11, ?12, "
          "'[{\"appName\":\"Editor\",\"seconds\":30,\"sessions\":1}]', '1', ?13)",
          id, employee_id.value_or(employee), organization, kWebsiteProject, started, ended, q.total_seconds,
          q.total_seconds / 2, q.held, hold_until, q.sync_attempts, q.next_attempt_at, now_s());
      ASSERT_TRUE(done.ok()) << done.error().message;
    });
    return id;
  }

  // A screenshot row with a real file under the engine's data folder.
  std::string add_screenshot(const std::string& interval_id, std::int64_t captured_offset_ms = 0,
                             bool with_file = true) {
    const std::string id = util::new_uuid_v4();
    std::string path = (engine->data_dir() / "screenshots" / interval_id / (id + ".webp")).string();
    if (with_file) path = make_screenshot_file(engine->data_dir(), interval_id, id);
    engine->store().with_lock([&](db::Connection& c) {
      insert_screenshot(c, {id, interval_id, now_ms() - 30'000 + captured_offset_ms, path});
    });
    return id;
  }

  void sql(const std::string& text) {
    engine->store().with_lock([&](db::Connection& c) {
      auto done = c.exec(text);
      ASSERT_TRUE(done.ok()) << done.error().message;
    });
  }
  // One column of one row; null when the row is missing.
  Json column(const std::string& table, const std::string& key_column, const std::string& id,
              const std::string& name) {
    return engine->store().with_lock([&](db::Connection& c) -> Json {
      auto row = c.query_row("SELECT " + name + " FROM " + table + " WHERE " + key_column + " = ?1", id);
      if (!row.ok() || !*row || (*row)->null_at(0)) return nullptr;
      const db::Value& v = (*row)->values[0];
      if (auto i = std::get_if<std::int64_t>(&v)) return *i;
      return (*row)->text_at(0).value_or("");
    });
  }
  Json interval(const std::string& id, const std::string& name) {
    return column("local_intervals", "interval_id", id, name);
  }

  // Interval ids the server was sent, in order.
  std::vector<std::string> sent_intervals() {
    std::vector<std::string> ids;
    for (const Json& r : received("POST", "/telemetry/intervals")) ids.push_back(r["body"]["intervalId"]);
    return ids;
  }
  std::size_t sent_count(const std::string& id) {
    const auto ids = sent_intervals();
    return static_cast<std::size_t>(std::count(ids.begin(), ids.end(), id));
  }

  void pass() { sync::sync_pass(engine); }

  std::string employee;
  std::string organization;
};

}  // namespace quorvel::test
