#pragma once
#include "db/connection.hpp"

namespace quorvel::devserver {

// Creates the server's tables when they are missing; safe on every start.
db::StoreResult<Unit> apply_schema(db::Connection& conn);

}  // namespace quorvel::devserver
