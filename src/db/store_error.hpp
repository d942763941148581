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

// A write whose count of changed rows nobody needs.
inline StoreResult<Unit> unit_of(StoreResult<int> r) {
  if (!r) return Err{std::move(r).error()};
  return ok_unit;
}

}  // namespace quorvel::db
