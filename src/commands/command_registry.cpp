#include "commands/command_registry.hpp"

#include "util/log.hpp"

namespace quorvel::commands {

Json Reply::envelope() const {
  Json j = Json::object();
  j[kind == Kind::Ok ? "ok" : "error"] = value;
  return j;
}

void CommandRegistry::declare(std::string name, std::vector<ArgSpec> args) {
  commands_[std::move(name)] = Entry{std::move(args), nullptr};
}

void CommandRegistry::bind(const std::string& name, Handler handler) {
  commands_.at(name).handler = std::move(handler);
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

namespace {

const char* expected(ArgType t) {
  switch (t) {
    case ArgType::String: return "a string";
    case ArgType::OptionalString: return "a string or null";
    case ArgType::Boolean: return "a boolean";
  }
  return "a value";
}

std::optional<std::string> check_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                      const Json& args, Json& out) {
  if (!args.is_object() && !(args.is_null() && specs.empty())) {
    return "invalid args for command " + std::string(command) + ": expected an object";
  }
  out = Json::object();
  for (const ArgSpec& wanted : specs) {
    const auto it = args.is_object() ? args.find(wanted.name) : args.end();
    const bool present = args.is_object() && it != args.end();
    const Json value = present ? *it : Json(nullptr);
    bool fits = false;
    switch (wanted.type) {
      case ArgType::String: fits = value.is_string(); break;
      case ArgType::OptionalString: fits = value.is_string() || value.is_null(); break;
      case ArgType::Boolean: fits = value.is_boolean(); break;
    }
    if (!fits) {
      const std::string what = present ? "invalid type: " + std::string(value.type_name()) : "missing value";
      return "invalid args `" + wanted.name + "` for command `" + std::string(command) + "`: " + what +
             ", expected " + expected(wanted.type);
    }
    out[wanted.name] = value;
  }
  return std::nullopt;
}

}  // namespace

Reply CommandRegistry::dispatch(std::string_view name, const Json& args,
                                const std::shared_ptr<engine::Engine>& engine) const {
  const auto it = commands_.find(name);
  if (it == commands_.end()) return Reply::shell("command " + std::string(name) + " not found");
  Json checked;
  if (auto problem = check_args(name, it->second.args, args, checked)) return Reply::shell(*problem);
  if (!engine) return Reply::shell("the agent is still starting; try again in a moment");
  if (!it->second.handler) {
    return Reply::shell("command " + std::string(name) + " is not available in this version of the agent");
  }
  CommandResult result = [&]() -> CommandResult {
    try {
      return it->second.handler(engine, Args(std::move(checked)));
    } catch (const std::exception& e) {
      // A bug must not take the command's task down silently; the page sees what failed.
      log::error(log::shell(), "command {} failed: {}", name, e.what());
      return Err{engine::internal_error(e.what())};
    } catch (...) {
      log::error(log::shell(), "command {} failed: unknown error", name);
      return Err{engine::internal_error("unknown error")};
    }
  }();
  if (!result.ok()) return Reply::failed(result.error());
  return Reply::ok(std::move(result.value()));
}

}  // namespace quorvel::commands
