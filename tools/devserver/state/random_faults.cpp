#include "state/random_faults.hpp"

#include "state/faults.hpp"

namespace quorvel::devserver {
namespace {

constexpr std::array<const char*, kRandomFaultKinds> kKindNames = {"status", "timeout", "drop",
                                                                   "tokenExpired"};
constexpr std::array<int, 3> kStatuses = {500, 502, 503};

// Drawn by hand from the generator's raw numbers: the standard distributions
// may differ between library versions, and a seed must mean the same run.
double unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

Result<std::array<double, kRandomFaultKinds>, std::string> weights_from_json(const Json& kinds) {
  std::array<double, kRandomFaultKinds> w{};
  auto index = [](const std::string& name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
      if (name == kKindNames[i]) return i;
    }
    return std::nullopt;
  };
  const std::string known = "status, timeout, drop or tokenExpired";
  if (kinds.is_array()) {
    for (const Json& k : kinds) {
      const auto i = k.is_string() ? index(k.get<std::string>()) : std::nullopt;
      if (!i) return Err{"each of kinds must be " + known};
      w[*i] = 1;
    }
  } else if (kinds.is_object()) {
    for (const auto& [name, weight] : kinds.items()) {
      const auto i = index(name);
      if (!i) return Err{"the members of kinds must be " + known};
      if (!weight.is_number() || weight.get<double>() < 0) {
        return Err{std::string("a kind's weight must be a non-negative number")};
      }
      w[*i] = weight.get<double>();
    }
  } else {
    return Err{std::string("kinds must be an array of names or an object of weights")};
  }
  double total = 0;
  for (double x : w) total += x;
  if (total <= 0) return Err{std::string("kinds must name at least one kind")};
  return w;
}

}  // namespace

Result<RandomFaultRule, std::string> random_fault_from_json(const Json& j) {
  if (!j.is_object()) return Err{std::string("a random fault rule must be a JSON object")};
  RandomFaultRule r;
  if (!j.contains("seed") || !j["seed"].is_number_unsigned()) {
    return Err{std::string("seed must be a non-negative integer")};
  }
  r.seed = j["seed"].get<std::uint64_t>();
  if (!j.contains("rate") || !j["rate"].is_number() || j["rate"].get<double>() < 0 ||
      j["rate"].get<double>() > 1) {
    return Err{std::string("rate must be a number from 0 to 1")};
  }
  r.rate = j["rate"];
  if (!j.contains("paths") || !j["paths"].is_array() || j["paths"].empty()) {
    return Err{std::string("paths must be a non-empty array")};
  }
  for (const Json& p : j["paths"]) {
    if (!p.is_string() || p.get<std::string>().empty()) {
      return Err{std::string("each of paths must be a non-empty string")};
    }
    r.paths.push_back(p);
  }
  auto weights = weights_from_json(j.value("kinds", Json::array({"status", "drop"})));
  if (!weights) return Err{weights.error()};
  r.weights = *weights;
  if (j.contains("timeoutMs")) {
    if (!j["timeoutMs"].is_number_integer() || j["timeoutMs"].get<std::int64_t>() < 1) {
      return Err{std::string("timeoutMs must be a positive integer")};
    }
    r.timeout_ms = j["timeoutMs"];
  }
  r.rng.seed(r.seed);
  return r;
}

Json random_fault_json(const RandomFaultRule& r) {
  Json kinds = Json::object();
  Json injected = Json::object();
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (r.weights[i] > 0) kinds[kKindNames[i]] = r.weights[i];
    injected[kKindNames[i]] = r.injected[i];
  }
  Json j;
  j["seed"] = r.seed;
  j["rate"] = r.rate;
  j["paths"] = r.paths;
  j["kinds"] = kinds;
  j["timeoutMs"] = r.timeout_ms;
  j["seen"] = r.seen;
  j["injected"] = injected;
  return j;
}

void RandomFaults::add(RandomFaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

void RandomFaults::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  renewal_pending_ = false;
}

Json RandomFaults::list() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& r : rules_) out.push_back(random_fault_json(r));
  return out;
}

std::optional<RandomFault> RandomFaults::draw(const std::string& path, bool has_bearer) {
  std::lock_guard lock(mutex_);
  for (RandomFaultRule& r : rules_) {
    bool matches = false;
    for (const std::string& p : r.paths) matches = matches || fault_path_matches(p, path);
    if (!matches) continue;
    ++r.seen;
    const bool after_renewal = has_bearer && renewal_pending_;
    if (has_bearer) renewal_pending_ = false;
    // Both numbers are drawn for every request, so one decision never shifts the next.
    const double fails = unit(r.rng);
    const double pick = unit(r.rng);
    const std::uint64_t detail = r.rng();
    if (fails >= r.rate) return std::nullopt;

    std::array<double, kRandomFaultKinds> w = r.weights;
    const auto token = static_cast<std::size_t>(RandomFaultKind::TokenExpired);
    if (!has_bearer || after_renewal) w[token] = 0;
    double total = 0;
    for (double x : w) total += x;
    if (total <= 0) return std::nullopt;
    std::size_t chosen = 0;
    double at = pick * total;
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (w[i] <= 0) continue;
      chosen = i;
      if (at < w[i]) break;
      at -= w[i];
    }
    ++r.injected[chosen];
    RandomFault f;
    f.kind = static_cast<RandomFaultKind>(chosen);
    f.status = kStatuses[detail % kStatuses.size()];
    f.delay_ms = r.timeout_ms;
    if (f.kind == RandomFaultKind::TokenExpired) renewal_pending_ = true;
    return f;
  }
  return std::nullopt;
}

}  // namespace quorvel::devserver
