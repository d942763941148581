#pragma once
// The failure result of every command. An engine type: the engine decides
// what failed and how to say it; the command layer only passes it on.
#include <optional>
#include <string>

#include "util/json.hpp"

namespace quorvel::engine {

// As the page receives it.
struct CommandError {
  std::string code;
  std::string message;
  std::optional<std::string> settings_url;

  bool operator==(const CommandError&) const = default;
};

// `settingsUrl` is left out, never null, when absent.
inline Json to_json(const CommandError& e) {
  Json j = Json::object();
  j["code"] = e.code;
  j["message"] = e.message;
  if (e.settings_url) j["settingsUrl"] = *e.settings_url;
  return j;
}

inline CommandError local_db_error(std::string text) { return {"LOCAL_DB_ERROR", std::move(text), {}}; }
inline CommandError internal_error(std::string text) { return {"INTERNAL", std::move(text), {}}; }
inline CommandError not_signed_in() { return {"UNAUTHORIZED", "Please sign in first.", {}}; }

}  // namespace quorvel::engine
