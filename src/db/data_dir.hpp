#pragma once
// Where the agent keeps its queue and screenshots.
#include <filesystem>
#include <optional>
#include <string>

#include "db/store_error.hpp"

namespace quorvel::db {

inline constexpr const char* kAppIdentifier = "com.pembra.quorvel";
inline constexpr const char* kQueueFileName = "quorvel-queue.sqlite3";
inline constexpr const char* kScreenshotsDirName = "screenshots";

// kAppIdentifier inside the data home: `xdg_data_home` when it is an absolute
// path, else `home`/.local/share. An error when neither gives a home.
StoreResult<std::filesystem::path> resolve_data_dir(const std::optional<std::string>& xdg_data_home,
                                                    const std::optional<std::string>& home);

// The same from this process's environment; without HOME, the home directory
// of the user's account entry.
StoreResult<std::filesystem::path> resolve_data_dir();

}  // namespace quorvel::db
