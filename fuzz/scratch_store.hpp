#pragma once
// One local store for the whole run, on a real SQLite file in a fresh folder
// of the temporary directory, removed at exit.
#include "db/local_store.hpp"

namespace quorvel::fuzz {

db::LocalStore& scratch_store();

}  // namespace quorvel::fuzz
