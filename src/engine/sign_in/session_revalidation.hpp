#pragma once
// The start-up account refresh: is the restored session still accepted, who
// is the user now, and what is the organisation's policy.
#include <memory>

#include "runtime/scheduler.hpp"

namespace quorvel::engine {

class Engine;

// Ends at once without a usable session.
void revalidate_session(const std::shared_ptr<Engine>& engine);

// Runs `revalidate_session` once, as a job on the engine's scheduler.
runtime::JobId start_account_refresh(const std::shared_ptr<Engine>& engine);

}  // namespace quorvel::engine
