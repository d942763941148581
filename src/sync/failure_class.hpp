#pragma once
// What a failed upload of one interval or note means for its next attempt.
#include "api/api_error.hpp"

namespace quorvel::sync {

enum class FailureClass {
  Transient,  // try again after the retry delay
  Suspended,  // the account is suspended: try again much later, never give up
  Permanent,  // the server will never take it: mark it failed
};

// For failures that are neither Network nor Unauthorized; those end the
// whole batch before anyone asks.
FailureClass classify(const api::ApiError& error);

}  // namespace quorvel::sync
