#pragma once
// The named commands the page can call: their argument signatures, checked
// before any command runs, and the handlers that each feature binds.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_error.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {
class Engine;
}

namespace quorvel::commands {

enum class ArgType { String, OptionalString, Boolean };

struct ArgSpec {
  std::string name;
  ArgType type;
};

// Arguments after their check: every declared member is present with its type
// (an optional string left out reads as null).
class Args {
 public:
  explicit Args(Json values) : values_(std::move(values)) {}
  std::string str(const std::string& name) const { return values_.at(name).get<std::string>(); }
  std::optional<std::string> opt_str(const std::string& name) const {
    const Json& v = values_.at(name);
    return v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
  }
  bool boolean(const std::string& name) const { return values_.at(name).get<bool>(); }

 private:
  Json values_;
};

using engine::CommandError;
using CommandResult = Result<Json, CommandError>;
using Handler = std::function<CommandResult(const std::shared_ptr<engine::Engine>&, const Args&)>;

// What goes back to the page: a result, a CommandError, or the shell's own
// plain-string error (bad arguments, unknown command, agent not started).
struct Reply {
  enum class Kind { Ok, CommandFailed, ShellFailed };
  Kind kind;
  Json value;

  static Reply ok(Json v) { return {Kind::Ok, std::move(v)}; }
  static Reply failed(const CommandError& e) { return {Kind::CommandFailed, engine::to_json(e)}; }
  static Reply shell(std::string text) { return {Kind::ShellFailed, Json(std::move(text))}; }
  // {"ok": value} or {"error": value}: the form the bridge and the simulator speak.
  Json envelope() const;
};

class CommandRegistry {
 public:
  // Declares a command with its arguments in the order the page sends them.
  void declare(std::string name, std::vector<ArgSpec> args);
  // Binds the behaviour of a declared command.
  void bind(const std::string& name, Handler handler);

  // Checks the arguments, then runs the command. `engine` is null until
  // start-up has published it.
  Reply dispatch(std::string_view name, const Json& args, const std::shared_ptr<engine::Engine>& engine) const;

  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::vector<ArgSpec> args;
    Handler handler;
  };
  std::map<std::string, Entry, std::less<>> commands_;
};

// The registry with every command the page knows and every behaviour built so far.
CommandRegistry make_command_registry();

}  // namespace quorvel::commands
