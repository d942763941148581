#pragma once
// The server's answer to an update check, read into a release, and the
// address the check goes to.
#include <optional>
#include <string>
#include <string_view>

#include "update/update_release.hpp"
#include "util/result.hpp"

namespace quorvel::update {

// The entry of a "platforms" object that this build installs.
inline constexpr const char* kUpdatePlatform = "linux-x86_64";

// apiBase + "/api/v1/agent/updates/linux/x86_64/" + the agent's version.
std::string update_endpoint(std::string_view api_base);

// A release description: `version`, `notes`, `pub_date`, and either `url` and
// `signature` or `platforms` with an entry for this platform. A version that
// is not newer than `current` is no update (nullopt).
Result<std::optional<UpdateRelease>, std::string> read_release_description(std::string_view body,
                                                                            std::string_view current);

}  // namespace quorvel::update
