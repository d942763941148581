#pragma once
// Asking the server whether a newer agent exists. No session token goes with
// it: the answer is the same for everyone.
#include <optional>
#include <string>

#include "api/http_transport.hpp"
#include "update/update_release.hpp"
#include "util/result.hpp"

namespace quorvel::update {

// No release description is anywhere near this.
inline constexpr std::size_t kMaxDescriptionBytes = 64 * 1024;

// nullopt when the server has nothing newer (204, an empty answer, or a
// version not above ours); else the release, or why the check failed.
Result<std::optional<UpdateRelease>, std::string> check_for_release(const std::string& endpoint,
                                                                    api::HttpSettings settings);

}  // namespace quorvel::update
