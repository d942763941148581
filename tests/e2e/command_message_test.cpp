#include "lib/command_message.hpp"

#include <gtest/gtest.h>

namespace quorvel::lib {
namespace {

TEST(CommandMessageTest, ReadsCommandAndArguments) {
  struct Case {
    const char* text;
    const char* cmd;
    Json args;
  };
  for (const Case& c : {
           Case{R"({"cmd":"get_state","args":{}})", "get_state", Json::object()},
           Case{R"({"args":{"keep":true},"cmd":"resolve_idle"})", "resolve_idle", Json{{"keep", true}}},
           // Left out: no arguments. Anything else is passed on for the registry to reject.
           Case{R"({"cmd":"logout"})", "logout", Json::object()},
           Case{R"({"cmd":"start_timer","args":[1,2]})", "start_timer", Json::array({1, 2})},
           Case{R"({"cmd":"get_state","args":null})", "get_state", Json(nullptr)},
       }) {
    auto call = read_command_message(c.text);
    ASSERT_TRUE(call) << c.text;
    EXPECT_EQ(call->cmd, c.cmd) << c.text;
    EXPECT_EQ(call->args, c.args) << c.text;
  }
}

TEST(CommandMessageTest, RejectsWhatIsNotACommandRequest) {
  for (const char* text : {R"("get_state")", R"(["get_state",{}])", R"({"args":{}})", R"({"cmd":42})",
                           R"({"cmd":null})", R"({"cmd":["get_state"]})", "null", "", "{not json", "undefined"}) {
    auto call = read_command_message(text);
    ASSERT_FALSE(call) << text;
    EXPECT_NE(call.error().find("cmd"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quorvel::lib
