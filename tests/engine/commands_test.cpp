#include <gtest/gtest.h>

#include "commands/command_registry.hpp"
#include "engine_fixture.hpp"
#include "util/log.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::test {
namespace {

using commands::Reply;

// A registry with one probe command whose handler records what it was given.
struct ProbeRegistry {
  commands::CommandRegistry registry;
  std::optional<Json> seen;

  ProbeRegistry() {
    registry.declare("probe", {{"projectId", commands::ArgType::String},
                               {"taskId", commands::ArgType::OptionalString},
                               {"keep", commands::ArgType::Boolean}});
    registry.bind("probe", [this](const std::shared_ptr<engine::Engine>&, const commands::Args& a) -> commands::CommandResult {
      seen = Json{{"projectId", a.str("projectId")},
                  {"taskId", a.opt_str("taskId") ? Json(*a.opt_str("taskId")) : Json(nullptr)},
                  {"keep", a.boolean("keep")}};
      return Json("ran");
    });
  }
};

using CommandsTest = EngineFixture;

TEST_F(CommandsTest, ArgumentsAreCheckedBeforeTheCommandRuns) {
  struct Case {
    const char* args;
    bool runs;
  };
  const Case cases[] = {
      {R"({"projectId":"p","taskId":"t","keep":true})", true},
      {R"({"projectId":"p","taskId":null,"keep":false})", true},
      {R"({"projectId":"p","keep":false})", true},  // a nullable argument may be left out
      {R"({"projectId":5,"taskId":null,"keep":true})", false},
      {R"({"taskId":null,"keep":true})", false},
      {R"({"projectId":null,"keep":true})", false},
      {R"({"projectId":"p","taskId":7,"keep":true})", false},
      {R"({"projectId":"p","keep":"yes"})", false},
      {R"(["p", null, true])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ProbeRegistry probe;
    const Reply r = probe.registry.dispatch("probe", Json::parse(c.args), engine);
    if (c.runs) {
      EXPECT_EQ(r.kind, Reply::Kind::Ok);
      ASSERT_TRUE(probe.seen);
      EXPECT_EQ((*probe.seen)["projectId"], "p");
    } else {
      EXPECT_EQ(r.kind, Reply::Kind::ShellFailed);
      EXPECT_TRUE(r.value.is_string()) << "the shell's own error is a plain string";
      EXPECT_FALSE(probe.seen) << "the command must not run";
    }
  }
}

TEST_F(CommandsTest, StartTimerWithNumericProjectIsRefusedAsPlainString) {
  const auto registry = commands::make_command_registry();
  const Reply r = registry.dispatch("start_timer", Json{{"projectId", 42}, {"taskId", nullptr}}, engine);
  EXPECT_EQ(r.kind, Reply::Kind::ShellFailed);
  ASSERT_TRUE(r.value.is_string());
  EXPECT_NE(r.value.get<std::string>().find("projectId"), std::string::npos);
  EXPECT_EQ(r.envelope().dump(), Json({{"error", r.value}}).dump());
}

TEST_F(CommandsTest, EveryPageCommandIsDeclared) {
  auto names = commands::make_command_registry().names();
  std::sort(names.begin(), names.end());
  const std::vector<std::string> page_commands = {
      "acknowledge_policy", "cancel_device_link", "check_screen_permission", "create_task",
      "dismiss_notice",     "get_state",          "install_update",          "last_selection",
      "list_projects",      "login",              "logout",                  "refresh_policy",
      "resolve_failed",     "resolve_idle",       "resume_break",            "set_autostart",
      "set_note",           "start_device_link",  "start_timer",             "stop_timer",
      "switch_task",        "sync_now",           "take_break"};
  EXPECT_EQ(names, page_commands);
  const Reply unknown = commands::make_command_registry().dispatch("get_status", Json::object(), engine);
  EXPECT_EQ(unknown.kind, Reply::Kind::ShellFailed);
}

TEST_F(CommandsTest, GetStateAndDismissNotice) {
  const auto registry = commands::make_command_registry();
  const Reply before = registry.dispatch("get_state", Json::object(), engine);
  ASSERT_EQ(before.kind, Reply::Kind::Ok);
  EXPECT_EQ(before.value["agentVersion"], "1.3.0");

  // Dismissing with no notice present changes nothing.
  const Reply same = registry.dispatch("dismiss_notice", Json::object(), engine);
  ASSERT_EQ(same.kind, Reply::Kind::Ok);
  EXPECT_EQ(same.value, before.value);

  {
    auto s = engine->lock();
    s->notice = engine::Notice{"IDLE_AUTO_STOP", "Stopped.", "2027-01-15T08:00:00.000Z", {}};
  }
  EXPECT_TRUE(registry.dispatch("get_state", Json::object(), engine).value["notice"].is_object());
  const Reply dismissed = registry.dispatch("dismiss_notice", Json::object(), engine);
  EXPECT_TRUE(dismissed.value["notice"].is_null());
  EXPECT_TRUE(registry.dispatch("get_state", Json::object(), engine).value["notice"].is_null());
}

TEST_F(CommandsTest, CommandBeforeStartUpGetsTheShellError) {
  const Reply r = commands::make_command_registry().dispatch("get_state", Json::object(), nullptr);
  EXPECT_EQ(r.kind, Reply::Kind::ShellFailed);
}

TEST_F(CommandsTest, AFailingHandlerOrAMissingOneIsAnErrorNotACrash) {
  commands::CommandRegistry registry;
  for (const char* name : {"throws", "throws_other", "declared_only"}) registry.declare(name, {});
  registry.bind("throws", [](const std::shared_ptr<engine::Engine>&, const commands::Args&) -> commands::CommandResult {
    throw std::runtime_error("no such slot");
  });
  registry.bind("throws_other", [](const std::shared_ptr<engine::Engine>&, const commands::Args&) -> commands::CommandResult {
    throw 42;
  });
  LogCapture shell_log(log::shell());
  struct Case {
    const char* command;
    Reply::Kind kind;
    Json value;
  };
  const Case cases[] = {
      {"throws", Reply::Kind::CommandFailed, {{"code", "INTERNAL"}, {"message", "no such slot"}}},
      {"throws_other", Reply::Kind::CommandFailed, {{"code", "INTERNAL"}, {"message", "unknown error"}}},
      {"declared_only", Reply::Kind::ShellFailed,
       "command declared_only is not available in this version of the agent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Reply r = registry.dispatch(c.command, Json::object(), engine);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.value, c.value);
  }
  const auto lines = shell_log.lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"error quorvel_desktop_lib: command throws failed: no such slot",
                                             "error quorvel_desktop_lib: command throws_other failed: unknown error"}));
}

TEST(CommandErrorTest, SerialisesWithoutAbsentSettingsUrl) {
  EXPECT_EQ(engine::to_json(engine::CommandError{"OFFLINE", "Cannot reach the Quorvel server: timeout", {}}).dump(),
            R"({"code":"OFFLINE","message":"Cannot reach the Quorvel server: timeout"})");
  EXPECT_EQ(engine::to_json(engine::CommandError{"X", "m", std::string("https://s")}).dump(),
            R"({"code":"X","message":"m","settingsUrl":"https://s"})");
}

}  // namespace
}  // namespace quorvel::test
