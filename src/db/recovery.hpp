#pragma once
// Repairs what a run that ended without closing its interval left behind.
#include <filesystem>

#include "db/local_store.hpp"

namespace quorvel::db {

// Removes open intervals without recorded time (with their site rows,
// screenshot rows and files), drops screenshots taken more than 30 s after
// the last save of an open interval, and closes the rest; yields how many
// intervals were closed. Runs at start-up before anything can open a new one.
// Only files inside `screenshots_dir` are deleted.
StoreResult<int> recover_open_intervals(LocalStore& store, const std::filesystem::path& screenshots_dir);

// Removes the files under the screenshots folder that no screenshot row
// names: a file a killed capture left half written, or one whose row was
// never inserted. Emptied folders go too. Yields how many files went.
StoreResult<int> remove_stray_screenshot_files(LocalStore& store, const std::filesystem::path& screenshots_dir);

}  // namespace quorvel::db
