#pragma once
// Store failures travel as values carrying SQLite's own message, which is what
// start-up shows when it cannot open the queue.
#include <string>

#include "util/result.hpp"

namespace quorvel::db {

struct StoreError {
  std::string message;
};

template <typename T>
using StoreResult = Result<T, StoreError>;

}  // namespace quorvel::db
