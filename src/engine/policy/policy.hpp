#pragma once
// Fetching and acknowledging the organisation's policy for the signed-in
// employee. Requests run without the engine lock; an answer is applied only
// while the same employee is still signed in.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/command_error.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

class Engine;

using CommandOutcome = Result<Json, engine::CommandError>;

// Succeeds without asking when there is no usable session. A server without
// the endpoint (404) is remembered as not supporting policies. `limit`
// bounds the request.
Status<engine::CommandError> fetch_policy(const std::shared_ptr<Engine>& engine,
                                          std::optional<std::chrono::milliseconds> limit = std::nullopt);

// `fetch_policy`, answered with the snapshot.
CommandOutcome refresh_policy(const std::shared_ptr<Engine>& engine);

// Acknowledges the version the user was shown (null: whatever is current).
CommandOutcome acknowledge_policy(const std::shared_ptr<Engine>& engine,
                                  const std::optional<std::string>& shown_version);

}  // namespace quorvel::engine
