#include "util/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <limits>
#include <stdexcept>

namespace quorvel::util {
namespace {

class SystemRandom final : public RandomSource {
 protected:
  std::uint64_t next() override {
    std::uint64_t v = 0;
    auto* out = reinterpret_cast<unsigned char*>(&v);
    std::size_t got = 0;
    while (got < sizeof v) {
      const ssize_t n = getrandom(out + got, sizeof v - got, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error("getrandom failed");
      }
      got += static_cast<std::size_t>(n);
    }
    return v;
  }
};

}  // namespace

std::uint64_t RandomSource::below(std::uint64_t bound) {
  if (bound == 0) return 0;
  // Draws at or above the largest multiple of bound would favour small results.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t limit = max - (max % bound + 1) % bound;
  for (;;) {
    const std::uint64_t v = next();
    if (v <= limit) return v % bound;
  }
}

std::shared_ptr<RandomSource> system_random() {
  static const auto instance = std::make_shared<SystemRandom>();
  return instance;
}

}  // namespace quorvel::util
