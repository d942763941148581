#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/command_registry.hpp"
#include "engine/engine_fixture.hpp"

namespace quorvel::test {
namespace {

using commands::Reply;

using CheckScreenPermission = EngineFixture;

Reply check(const std::shared_ptr<engine::Engine>& engine) {
  return commands::make_command_registry().dispatch("check_screen_permission", Json::object(), engine);
}

TEST_F(CheckScreenPermission, AnswersNullWhenCaptureWorks) {
  host->set_monitors({{1280, 720, 0x000000}, {1920, 1080, 0x336699}});
  const Reply r = check(engine);
  ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.value.dump();
  EXPECT_TRUE(r.value.is_null());
}

TEST_F(CheckScreenPermission, RefusalBecomesTheCaptureErrorWithoutSettingsUrl) {
  struct Case {
    capture::SessionKind session;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {{std::string("x11"), false}, "SCREEN_CAPTURE_BLOCKED",
       "Screen capture is unavailable (every captured pixel was black)."},
      {{std::string("x11"), true}, "WAYLAND_RESTRICTED",
       "Screen capture is restricted in this Wayland session (every captured pixel was black). Log out and choose an "
       "\u201cXorg\u201d session on the login screen, or approve the screen-sharing portal prompt."},
  };
  host->set_monitors({{1280, 720, 0x000000}, {640, 480, 0x000000}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    host->set_session_kind(c.session);
    const Reply r = check(engine);
    ASSERT_EQ(r.kind, Reply::Kind::CommandFailed);
    EXPECT_EQ(r.value, (Json{{"code", c.code}, {"message", c.message}}));
  }
}

TEST_F(CheckScreenPermission, BrokenCaptureIsReportedWithItsText) {
  host->set_capture_failure("the X server went away");
  const Reply r = check(engine);
  ASSERT_EQ(r.kind, Reply::Kind::CommandFailed);
  EXPECT_EQ(r.value["message"], "Screen capture is unavailable (capture failed: the X server went away).");
}

// A desktop whose probe dies with an exception: the worker's failure.
class ProbeThrowsHost final : public engine::Host {
 public:
  explicit ProbeThrowsHost(std::shared_ptr<host::SimulatedHost> inner) : inner_(std::move(inner)) {}
  void emit(const std::string& e, const std::string& p) override { inner_->emit(e, p); }
  std::int64_t wall_ms() const override { return inner_->wall_ms(); }
  std::int64_t monotonic_ms() const override { return inner_->monotonic_ms(); }
  Status<engine::CaptureError> probe_screen_capture() override { throw std::runtime_error("probe crashed"); }
  Result<engine::CaptureOutcome, engine::CaptureFailure> capture_screens(bool blur) override {
    return inner_->capture_screens(blur);
  }
  engine::ForegroundWindow foreground_window() override { return inner_->foreground_window(); }
  engine::ForegroundSample sample_foreground(const engine::SamplerSettings& s) override {
    return inner_->sample_foreground(s);
  }
  std::optional<std::uint64_t> free_disk_bytes(const std::filesystem::path& d) override {
    return inner_->free_disk_bytes(d);
  }
  std::optional<bool> autostart_enabled() override { return inner_->autostart_enabled(); }
  Status<std::string> set_autostart(bool on) override { return inner_->set_autostart(on); }
  std::string device_name() override { return inner_->device_name(); }

 private:
  std::shared_ptr<host::SimulatedHost> inner_;
};

TEST_F(CheckScreenPermission, WorkerFailureIsInternal) {
  TempDir other;
  auto scheduler2 = std::make_shared<runtime::VirtualScheduler>(clock);
  auto started = engine::start_engine(
      {other.path(), std::make_shared<ProbeThrowsHost>(host), monitor, scheduler2, {}});
  ASSERT_TRUE(started.ok()) << started.error();
  const Reply r = check(started.value());
  scheduler2->stop();
  ASSERT_EQ(r.kind, Reply::Kind::CommandFailed);
  EXPECT_EQ(r.value["code"], "INTERNAL");
  EXPECT_NE(r.value["message"].get<std::string>().find("probe crashed"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
