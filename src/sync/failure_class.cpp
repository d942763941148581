#include "sync/failure_class.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace quorvel::sync {
namespace {

bool mentions_suspension(std::string message) {
  std::transform(message.begin(), message.end(), message.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return message.find("suspend") != std::string::npos;
}

// Codes that name a state the next attempt can repair.
bool is_repairable_code(const std::string& code) {
  return code == "SCREENSHOT_NOT_UPLOADED" || code == "INTERVAL_IN_FUTURE" || code == "S3_PUT_FAILED";
}

}  // namespace

FailureClass classify(const api::ApiError& e) {
  if (e.kind != api::ApiError::Kind::Server) return FailureClass::Transient;
  // Before everything else: a suspended account answers 403 to every upload.
  if (e.status == 403 && mentions_suspension(e.message)) return FailureClass::Suspended;
  if (is_repairable_code(e.code)) return FailureClass::Transient;
  if (e.status < 400 || e.status > 499) return FailureClass::Transient;
  if (e.status == 401 || e.status == 408 || e.status == 409 || e.status == 429) return FailureClass::Transient;
  return FailureClass::Permanent;
}

}  // namespace quorvel::sync
