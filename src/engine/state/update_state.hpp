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
};

}  // namespace quorvel::engine
