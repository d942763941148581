#pragma once
// The desktop's secret store, as the credential store needs it. Every call
// must come back promptly: a locked or slow service is a failure, not a wait.
#include <optional>
#include <string>

#include "util/result.hpp"

namespace quorvel::credentials {

class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual Status<std::string> store(const std::string& account, const std::string& secret) = 0;
  // nullopt when there is no entry for the account.
  virtual Result<std::optional<std::string>, std::string> lookup(const std::string& account) = 0;
  virtual Status<std::string> remove(const std::string& account) = 0;
};

}  // namespace quorvel::credentials
