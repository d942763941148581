#pragma once
// Seeded random faults: a share of the requests to some paths fails in one of
// several ways, drawn from a fixed seed, so a long run against flaky
// conditions can be repeated request for request.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::devserver {

enum class RandomFaultKind {
  Status,        // a 5xx answer (the storage's XML error on /storage/)
  Timeout,       // answered only after the rule's timeoutMs
  Drop,          // the connection closed without an answer
  TokenExpired,  // 401 TOKEN_EXPIRED, for requests with a bearer token only
};
inline constexpr std::size_t kRandomFaultKinds = 4;

struct RandomFault {
  RandomFaultKind kind = RandomFaultKind::Status;
  int status = 0;               // Status
  std::int64_t delay_ms = 0;    // Timeout
};

struct RandomFaultRule {
  std::uint64_t seed = 0;
  double rate = 0;                  // share of matching requests that fail
  std::vector<std::string> paths;   // exact, or a prefix when ending with "*"
  std::array<double, kRandomFaultKinds> weights{};  // by RandomFaultKind
  std::int64_t timeout_ms = 1000;

  // Kept as the rule runs.
  std::mt19937_64 rng{};
  std::int64_t seen = 0;
  std::array<std::int64_t, kRandomFaultKinds> injected{};
};

Result<RandomFaultRule, std::string> random_fault_from_json(const Json& j);
Json random_fault_json(const RandomFaultRule& rule);

class RandomFaults {
 public:
  void add(RandomFaultRule rule);
  void clear();
  Json list() const;

  // The fault the first rule matching this path draws for it, if any.
  std::optional<RandomFault> draw(const std::string& path, bool has_bearer);

 private:
  mutable std::mutex mutex_;
  std::vector<RandomFaultRule> rules_;
  // The agent renews a token once per call: the request repeated after a
  // renewal is never told its brand-new token has expired.
  bool renewal_pending_ = false;
};

}  // namespace quorvel::devserver
