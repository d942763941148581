#pragma once
// Signing in with a password, finishing any sign-in, and signing out.
#include <memory>
#include <string>

#include "engine/command_error.hpp"
#include "engine/account/account_records.hpp"
#include "engine/state/session.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

class Engine;

using SignInOutcome = Result<Json, engine::CommandError>;

// Password sign-in: a device session when the server registers devices, the
// password session itself when it answers the registration with 404.
SignInOutcome login(const std::shared_ptr<Engine>& engine, const std::string& typed_api_base,
                    const std::string& email, const std::string& password);

// Keeps a registered device's refresh token and signs in with its session;
// the end of a registration and of an approved browser sign-in alike.
SignInOutcome complete_device_sign_in(const std::shared_ptr<Engine>& engine, const std::string& api_base,
                                      const DeviceTokenResponse& device);

// The common end of every sign-in: persists and installs the session, loads
// the user's policy, and wakes the loops that talk to the server.
SignInOutcome activate_session(const std::shared_ptr<Engine>& engine, const Session& session);

// Ends the session here and, when it can, on the server. What was recorded
// stays queued for the next sign-in.
SignInOutcome logout(const std::shared_ptr<Engine>& engine);

// First step of signing out: the running timer is stopped and its interval queued.
Status<engine::CommandError> stop_timer_for_sign_out(Engine& engine);

}  // namespace quorvel::engine
