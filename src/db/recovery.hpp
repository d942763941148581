#pragma once
// Repairs what a run that ended without closing its interval left behind.
#include "db/local_store.hpp"

namespace quorvel::db {

// Removes open intervals without recorded time (with their site rows,
// screenshot rows and files), drops screenshots taken more than 30 s after
// the last save of an open interval, and closes the rest; yields how many
// intervals were closed. Runs at start-up before anything can open a new one.
StoreResult<int> recover_open_intervals(LocalStore& store);

}  // namespace quorvel::db
