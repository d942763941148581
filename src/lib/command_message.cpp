#include "lib/command_message.hpp"

namespace quorvel::lib {

Result<CommandCall, std::string> read_command_message(std::string_view json_text) {
  static const std::string kNotACommand = "invalid command request: expected an object with a string member `cmd`";
  Json message = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return Err(kNotACommand);
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return Err(kNotACommand);
  auto args = message.find("args");
  // Leaving `args` out means "no arguments"; whatever else it holds is the
  // registry's to judge against the command's signature.
  return CommandCall{cmd->get<std::string>(), args == message.end() ? Json::object() : std::move(*args)};
}

}  // namespace quorvel::lib
