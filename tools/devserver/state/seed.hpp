#pragma once
// The demo organisation: one employee, three projects with tasks (and an
// archived one), and a policy at version "1".
#include <string>

#include "db/connection.hpp"

namespace quorvel::devserver {

// Fixed ids, so the demo data reads the same on every machine.
inline constexpr const char* kDemoOrganizationId = "5d6c1f0e-4a7b-4c2e-9f3d-1b8e2a6c0d01";

// Adds whatever of the demo data is missing. An existing employee with the
// given e-mail keeps their id but gets the given password.
db::StoreResult<Unit> seed_demo(db::Connection& conn, const std::string& email,
                                const std::string& password);

}  // namespace quorvel::devserver
