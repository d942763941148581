#pragma once
// Reads what the page posts to the command bridge: {cmd: string, args?: any}.
#include <string>
#include <string_view>

#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::lib {

struct CommandCall {
  std::string cmd;
  Json args;  // an object when the page left it out
};

// The shell's own error text when the message is not a command request.
Result<CommandCall, std::string> read_command_message(std::string_view json_text);

}  // namespace quorvel::lib
