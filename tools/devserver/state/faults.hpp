#pragma once
// Injected faults: for the next N requests to a path, answer with a given
// status and body, wait first, or drop the connection without an answer.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "state/random_faults.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::devserver {

struct FaultRule {
  std::string method;  // empty: any method
  std::string path;    // exact path, or a prefix when it ends with "*"
  int remaining = 1;
  std::optional<int> status;
  Json body;  // object or array: sent as JSON; string: sent as plain text
  std::int64_t delay_ms = 0;
  bool drop = false;
  bool hold = false;  // wait until released through the admin API
  int repeat = 1;     // the body's text, this many times over
  bool gzip = false;  // sent with "Content-Encoding: gzip"
};

// An exact path, or a prefix when the pattern ends with "*".
bool fault_path_matches(const std::string& pattern, const std::string& path);

Result<FaultRule, std::string> fault_from_json(const Json& j);
Json fault_json(const FaultRule& rule);

class Faults {
 public:
  void add(FaultRule rule);
  // Clears the random rules too.
  void clear();
  Json list() const;

  // The first rule matching this request, with one use taken from it.
  std::optional<FaultRule> take(const std::string& method, const std::string& path);

  // Sleeps up to `ms`, returning early when the server stops.
  void delay(std::int64_t ms);
  // Waits until release() (or stop()), so a test decides exactly when a held
  // request is answered. Bounded, so a forgotten release cannot hang a worker.
  void hold();
  void release();
  void stop();

  RandomFaults& random() { return random_; }

 private:
  RandomFaults random_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_cv_;
  bool stopped_ = false;
  std::uint64_t releases_ = 0;
  std::vector<FaultRule> rules_;
};

}  // namespace quorvel::devserver
