#pragma once
// The self-update as the page sees it.
#include <optional>
#include <string>

namespace quorvel::engine {

struct UpdateStatus {
  std::optional<std::string> available;
  bool deferred = false;
  bool installing = false;
  std::optional<std::string> error;
  bool check_requested = false;
  // The new file is in place and the agent is about to restart into it: no
  // timer may start now, as the restart would stop it at once.
  bool restarting = false;
};

}  // namespace quorvel::engine
