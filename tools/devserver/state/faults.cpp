#include "state/faults.hpp"

#include <chrono>

namespace quorvel::devserver {

bool fault_path_matches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*') {
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return pattern == path;
}

Result<FaultRule, std::string> fault_from_json(const Json& j) {
  if (!j.is_object()) return Err{std::string("a fault must be a JSON object")};
  FaultRule r;
  if (!j.contains("path") || !j["path"].is_string() || j["path"].get<std::string>().empty()) {
    return Err{std::string("fault.path must be a non-empty string")};
  }
  r.path = j["path"];
  if (j.contains("method")) {
    if (!j["method"].is_string()) return Err{std::string("fault.method must be a string")};
    r.method = j["method"];
  }
  if (j.contains("count")) {
    if (!j["count"].is_number_integer() || j["count"].get<int>() < 1) {
      return Err{std::string("fault.count must be a positive integer")};
    }
    r.remaining = j["count"];
  }
  if (j.contains("status")) {
    if (!j["status"].is_number_integer() || j["status"].get<int>() < 100 ||
        j["status"].get<int>() > 599) {
      return Err{std::string("fault.status must be an HTTP status")};
    }
    r.status = j["status"].get<int>();
  }
  if (j.contains("body")) r.body = j["body"];
  if (j.contains("delayMs")) {
    if (!j["delayMs"].is_number_integer() || j["delayMs"].get<std::int64_t>() < 0) {
      return Err{std::string("fault.delayMs must be a non-negative integer")};
    }
    r.delay_ms = j["delayMs"];
  }
  if (j.contains("drop")) {
    if (!j["drop"].is_boolean()) return Err{std::string("fault.drop must be true or false")};
    r.drop = j["drop"];
  }
  if (j.contains("hold")) {
    if (!j["hold"].is_boolean()) return Err{std::string("fault.hold must be true or false")};
    r.hold = j["hold"];
  }
  if (j.contains("repeat")) {
    if (!j["repeat"].is_number_integer() || j["repeat"].get<std::int64_t>() < 1 ||
        j["repeat"].get<std::int64_t>() > 100'000'000) {
      return Err{std::string("fault.repeat must be an integer from 1 to 100000000")};
    }
    r.repeat = j["repeat"];
  }
  if (j.contains("gzip")) {
    if (!j["gzip"].is_boolean()) return Err{std::string("fault.gzip must be true or false")};
    r.gzip = j["gzip"];
  }
  if (!r.status && !r.drop && r.delay_ms == 0 && !r.hold) {
    return Err{std::string("a fault needs a status, a delayMs, hold or drop")};
  }
  if (r.drop && r.status) return Err{std::string("a dropped connection has no status")};
  return r;
}

Json fault_json(const FaultRule& r) {
  Json j;
  j["method"] = r.method.empty() ? Json() : Json(r.method);
  j["path"] = r.path;
  j["remaining"] = r.remaining;
  j["status"] = r.status ? Json(*r.status) : Json();
  j["body"] = r.body;
  j["delayMs"] = r.delay_ms;
  j["drop"] = r.drop;
  j["hold"] = r.hold;
  j["repeat"] = r.repeat;
  j["gzip"] = r.gzip;
  return j;
}

void Faults::add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

void Faults::clear() {
  {
    std::lock_guard lock(mutex_);
    rules_.clear();
  }
  random_.clear();
}

Json Faults::list() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& r : rules_) out.push_back(fault_json(r));
  return out;
}

std::optional<FaultRule> Faults::take(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (!it->method.empty() && it->method != method) continue;
    if (!fault_path_matches(it->path, path)) continue;
    FaultRule hit = *it;
    if (--it->remaining <= 0) rules_.erase(it);
    return hit;
  }
  return std::nullopt;
}

void Faults::delay(std::int64_t ms) {
  std::unique_lock lock(mutex_);
  stopped_cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopped_; });
}

void Faults::hold() {
  constexpr auto kLongestHold = std::chrono::seconds(60);
  std::unique_lock lock(mutex_);
  const std::uint64_t seen = releases_;
  stopped_cv_.wait_for(lock, kLongestHold, [&] { return stopped_ || releases_ != seen; });
}

void Faults::release() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  stopped_cv_.notify_all();
}

void Faults::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopped_cv_.notify_all();
}

}  // namespace quorvel::devserver
