#pragma once
// Uniform integer draws. The agent draws from the kernel's generator; the
// simulator and tests may draw from a seeded one to replay a run.
#include <cstdint>
#include <memory>
#include <random>

namespace quorvel::util {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Uniform in [0, bound), without modulo bias; 0 when bound is 0.
  std::uint64_t below(std::uint64_t bound);

 protected:
  // 64 uniformly random bits.
  virtual std::uint64_t next() = 0;
};

// The kernel's generator (getrandom).
std::shared_ptr<RandomSource> system_random();

class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}

 protected:
  std::uint64_t next() override { return engine_(); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace quorvel::util
