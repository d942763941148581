#pragma once
// The desktop's secret service (GNOME Keyring, KWallet's bridge...) through
// libsecret. Every call is bounded: a locked keyring may want to show an
// unlock prompt, and nobody may be there to answer it.
#include <atomic>
#include <chrono>
#include <memory>

#include "credentials/secret_backend.hpp"

namespace quorvel::credentials {

class LibsecretBackend final : public SecretBackend {
 public:
  struct Options {
    // The longest any one call may take.
    std::chrono::milliseconds limit{3000};
    // After a call ran out of time, further calls fail at once for this long
    // instead of each waiting out the limit again.
    std::chrono::milliseconds quiet_after_timeout{60'000};
  };

  LibsecretBackend() : LibsecretBackend(Options{}) {}
  explicit LibsecretBackend(Options options);

  Status<std::string> store(const std::string& account, const std::string& secret) override;
  Result<std::optional<std::string>, std::string> lookup(const std::string& account) override;
  Status<std::string> remove(const std::string& account) override;

 private:
  // The error to give without asking, while the service is known to hang.
  std::optional<std::string> quiet_period() const;
  std::string timed_out();

  Options options_;
  std::atomic<std::int64_t> quiet_until_ms_{0};  // steady clock
};

// The backend when this session has a secret service (one that runs or that
// the bus can start), else null. Answers quickly when there is no session
// bus at all; never starts one.
std::shared_ptr<SecretBackend> open_secret_service(LibsecretBackend::Options options = {});

}  // namespace quorvel::credentials
