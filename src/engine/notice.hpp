#pragma once
// The last thing the engine wants the user to see, and a pending stop.
#include <optional>
#include <string>

#include "util/json.hpp"

namespace quorvel::engine {

// The last thing the engine wants the user to see; also the shape of a pending stop.
struct Notice {
  std::string code;
  std::string message;
  std::string at;  // RFC 3339
  std::optional<std::string> settings_url;
};
Json to_json(const Notice& notice);

}  // namespace quorvel::engine
