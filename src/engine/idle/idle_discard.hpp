#pragma once
// Dropping an idle period from the queue: what the user discarded, or what
// an unanswered idle question loses.
#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.hpp"

namespace quorvel::engine {

// In one transaction: deletes the held screenshots taken from `since_ms` on,
// the held rows that began then, cuts the held rows that straddle it (sites
// and applications too), and ends every hold and grace period. Yields the
// image files to remove once the store lock is released; on failure nothing
// changed and no file may go.
db::StoreResult<std::vector<std::string>> discard_idle(db::Connection& conn, std::int64_t since_ms);

}  // namespace quorvel::engine
