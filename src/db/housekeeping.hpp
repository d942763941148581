#pragma once
// Start-up retention: nothing in it may stop the agent from starting.
#include <cstdint>
#include <filesystem>

#include "db/local_store.hpp"

namespace quorvel::db {

// Releases holds a previous run left pending, prunes accepted intervals older
// than 14 days and removes the image files of intervals rejected more than 7
// days before `now_s` (only files inside `screenshots_dir`). Failures are
// logged and otherwise ignored.
void housekeeping(LocalStore& store, const std::filesystem::path& screenshots_dir, std::int64_t now_s);

}  // namespace quorvel::db
