#include "activity/x11_input_hook.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.hpp"
#include "store/store_test_support.hpp"
#include "util/log.hpp"
#include "wait_until.hpp"
#include "x_injector.hpp"
#include "support/xvfb_server.hpp"

namespace quorvel::activity {
namespace {

using test::wait_until;

constexpr std::int64_t kLongAgo = 1'000'000'000;

std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

ActivitySummary slot_of(const ActivityMonitor& m, std::int64_t t) {
  const std::int64_t start = t - t % 600;
  return m.peek_segment(start, start + 600);
}

// The hook recording a private Xvfb into `monitor_`, with XTest input from a
// connection of the test's own.
class InputHookTest : public testing::Test {
 protected:
  void SetUp() override {
    server_ = test::XvfbServer::start();
    ASSERT_NE(server_, nullptr);
    hook_ = std::make_unique<X11InputHook>(monitor_, server_->display());
    runner_ = std::thread([this] { result_.emplace(hook_->run()); });
    ASSERT_TRUE(wait_until([&] { return hook_->recording(); })) << "the hook never began recording";
    input_ = test::XInjector::open(server_->display());
    ASSERT_NE(input_, nullptr);
  }

  void TearDown() override {
    if (hook_) hook_->stop();
    if (runner_.joinable()) runner_.join();
    if (result_ && !result_->ok()) ADD_FAILURE() << "hook failed: " << reason_word(result_->error());
  }

  // Performs `action` and waits until the hook has intercepted `events` more.
  template <typename Action>
  void inject(Action action, std::uint64_t events = 1) {
    const std::uint64_t before = hook_->intercepted();
    action();
    ASSERT_TRUE(wait_until([&] { return hook_->intercepted() >= before + events; }))
        << "the hook did not see the injected input";
  }

  // Both buckets empty and the last input long ago.
  void forget() {
    const std::int64_t now = wall_now();
    monitor_.reset_slot(now);
    monitor_.reset_slot(now + 600);
    monitor_.set_last_input_at(kLongAgo);
  }

  // Whole-slot reads of two neighbouring slots cover both buckets.
  bool nothing_counted() const {
    const std::int64_t now = wall_now();
    for (std::int64_t t : {now, now + 600}) {
      const ActivitySummary s = slot_of(monitor_, t);
      if (s.active_seconds != 0 || s.keystrokes != 0 || s.mouse_clicks != 0) return false;
    }
    return true;
  }

  ActivityMonitor monitor_{kLongAgo};
  std::unique_ptr<test::XvfbServer> server_;
  std::unique_ptr<X11InputHook> hook_;
  std::optional<Status<HookFailure>> result_;
  std::thread runner_;
  std::unique_ptr<test::XInjector> input_;
};

TEST_F(InputHookTest, KeyPressCountsInItsSecondAndItsReleaseChangesNothing) {
  monitor_.set_counting(true);
  forget();
  const std::int64_t before = wall_now();
  inject([&] { input_->key(true); });
  const std::int64_t after = wall_now();

  const std::int64_t t = monitor_.last_input_at();
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
  EXPECT_EQ(monitor_.peek_segment(t, t + 1).active_seconds, 1);
  const ActivitySummary s = slot_of(monitor_, t);
  EXPECT_EQ(s.active_seconds, 1);
  EXPECT_EQ(s.keystrokes, 1u);
  EXPECT_EQ(s.mouse_clicks, 0u);

  forget();
  inject([&] { input_->key(false); });
  EXPECT_EQ(monitor_.last_input_at(), kLongAgo);
  EXPECT_TRUE(nothing_counted());
}

TEST_F(InputHookTest, ButtonsClickOrScrollAndTheirReleasesChangeNothing) {
  struct Case {
    unsigned button;
    std::uint32_t clicks;
  };
  monitor_.set_counting(true);
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 0}, Case{5, 0}, Case{6, 0}, Case{7, 0},
                       Case{8, 1}, Case{9, 1}}) {
    SCOPED_TRACE(testing::Message() << "button " << c.button);
    forget();
    inject([&] { input_->button(c.button, true); });
    const std::int64_t t = monitor_.last_input_at();
    EXPECT_NE(t, kLongAgo);
    const ActivitySummary s = slot_of(monitor_, t);
    EXPECT_EQ(s.active_seconds, 1);
    EXPECT_EQ(s.mouse_clicks, c.clicks);
    EXPECT_EQ(s.keystrokes, 0u);

    forget();
    inject([&] { input_->button(c.button, false); });
    EXPECT_EQ(monitor_.last_input_at(), kLongAgo);
    EXPECT_TRUE(nothing_counted());
  }
}

TEST_F(InputHookTest, HeldButtonWithMotionCountsOneClickAndFlagsEachSecondWithMotion) {
  monitor_.set_counting(true);
  forget();
  inject([&] { input_->button(1, true); });
  std::set<std::int64_t> seconds = {monitor_.last_input_at()};
  for (int x = 100; seconds.size() < 4 && x < 400; x += 10) {
    const std::int64_t last = *seconds.rbegin();
    ASSERT_TRUE(wait_until([&] { return wall_now() > last; }));
    inject([&] { input_->move_to(x, 200); });
    seconds.insert(monitor_.last_input_at());
  }
  ASSERT_EQ(seconds.size(), 4u);
  inject([&] { input_->button(1, false); });

  std::set<std::int64_t> slots;
  for (std::int64_t t : seconds) {
    EXPECT_EQ(monitor_.peek_segment(t, t + 1).active_seconds, 1) << "second " << t;
    slots.insert(t - t % 600);
  }
  std::int64_t active = 0;
  std::uint32_t clicks = 0;
  for (std::int64_t start : slots) {
    const ActivitySummary s = monitor_.peek_segment(start, start + 600);
    active += s.active_seconds;
    clicks += s.mouse_clicks;
  }
  EXPECT_EQ(active, 4);
  EXPECT_EQ(clicks, 1u);
}

TEST_F(InputHookTest, WhileNotCountingInputOnlyMovesLastInput) {
  monitor_.set_counting(false);
  forget();
  const std::int64_t before = wall_now();
  inject([&] { input_->key(true); });
  inject([&] { input_->key(false); });
  inject([&] { input_->button(1, true); });
  inject([&] { input_->button(1, false); });
  inject([&] { input_->button(4, true); });
  inject([&] { input_->button(4, false); });
  inject([&] { input_->move_to(640, 480); });

  EXPECT_GE(monitor_.last_input_at(), before);
  EXPECT_TRUE(nothing_counted());
}

// XMODIFIERS naming an input method server that is not running, as on a
// desktop whose ibus or fcitx has not started.
class InputHookWithAbsentInputMethodTest : public InputHookTest {
  test::ScopedEnv modifiers_{"XMODIFIERS", std::string("@im=quorvel-absent")};
};

TEST_F(InputHookWithAbsentInputMethodTest, StillRecords) {
  monitor_.set_counting(true);
  forget();
  inject([&] { input_->key(true); });
  EXPECT_EQ(slot_of(monitor_, monitor_.last_input_at()).keystrokes, 1u);
  inject([&] { input_->key(false); });
}

TEST(InputHookFailureTest, ReportsTheFailedStepAndMarksTheMonitorUnavailable) {
  const auto no_record = test::XvfbServer::start({.screen = "1280x1024x24", .extra_args = {"-extension", "RECORD"}});
  ASSERT_NE(no_record, nullptr);
  struct Case {
    const char* what;
    std::optional<std::string> display;
    const char* reason;
  };
  const Case cases[] = {
      {"no DISPLAY", std::nullopt, "KeyboardError"},
      {"no server on the display", ":59999", "KeyboardError"},
      {"a server without RECORD", no_record->display(), "XRecordExtensionError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedEnv env("DISPLAY", c.display);
    ActivityMonitor monitor(kLongAgo);
    ASSERT_TRUE(monitor.mark_started());
    test::LogCapture log(log::activity());

    run_input_hook(monitor);

    const std::string text = std::string("Global input monitoring is unavailable: ") + c.reason;
    const MonitorStatus status = monitor.status();
    EXPECT_FALSE(status.available);
    EXPECT_EQ(status.error, text);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error quorvel_desktop_lib::activity: " + text});
  }
}

TEST(InputHookFailureTest, LosingTheServerEndsTheRecordingNotTheProcess) {
  auto server = test::XvfbServer::start();
  ASSERT_NE(server, nullptr);
  ActivityMonitor monitor(kLongAgo);
  X11InputHook hook(monitor, server->display());
  std::optional<Status<HookFailure>> result;
  std::atomic<bool> returned{false};
  std::thread runner([&] {
    result.emplace(hook.run());
    returned.store(true);
  });
  ASSERT_TRUE(wait_until([&] { return hook.recording(); }));

  server->kill(SIGKILL);
  const bool ended = wait_until([&] { return returned.load(); });
  if (!ended) hook.stop();
  runner.join();
  ASSERT_TRUE(ended);
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(reason_word(result->error()), "RecordContextEnablingError");
}

}  // namespace
}  // namespace quorvel::activity
