#pragma once
// The data directory holds screenshots and possibly the refresh token, so it
// and the queue file are readable by their owner only, whatever the umask.
#include <filesystem>

#include "db/store_error.hpp"

namespace quorvel::db {

// Creates `dir` with missing parents; `dir` itself ends up mode 0700, also
// when it already existed. Errors carry the file-system error text.
StoreResult<Unit> create_private_dir(const std::filesystem::path& dir);

// Creates the database file as 0600 when missing (SQLite gives its -wal and
// -shm files the mode of the database file), and narrows an existing file
// and any side files left from an earlier run to 0600. Contents are untouched.
StoreResult<Unit> prepare_private_db_file(const std::filesystem::path& db_file);

}  // namespace quorvel::db
