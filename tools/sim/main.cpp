// quorvel-sim: the agent's core on a simulated desktop and virtual time,
// driven by JSON lines on standard input.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "sim_driver.hpp"
#include "util/log.hpp"

namespace {

int usage() {
  std::fprintf(stderr, "usage: quorvel-sim --data-dir DIR [--wall-ms N] [--events all|notick|none] [--seed N] [--update-public-key KEY]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::log::init();
  std::string data_dir;
  std::int64_t wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  quorvel::sim::EventFilter filter = quorvel::sim::EventFilter::All;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> update_key;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--data-dir" && has_value) {
      data_dir = argv[++i];
    } else if (a == "--wall-ms" && has_value) {
      try {
        wall_ms = std::stoll(argv[++i]);
      } catch (const std::exception&) {
        return usage();
      }
    } else if (a == "--seed" && has_value) {
      try {
        seed = std::stoull(argv[++i]);
      } catch (const std::exception&) {
        return usage();
      }
    } else if (a == "--update-public-key" && has_value) {
      update_key = argv[++i];
    } else if (a == "--events" && has_value) {
      const std::string v = argv[++i];
      if (v == "all") filter = quorvel::sim::EventFilter::All;
      else if (v == "notick") filter = quorvel::sim::EventFilter::NoTick;
      else if (v == "none") filter = quorvel::sim::EventFilter::None;
      else return usage();
    } else {
      return usage();
    }
  }
  if (data_dir.empty()) return usage();

  quorvel::sim::SimDriver driver(data_dir, wall_ms, filter, [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  if (seed) driver.set_seed(*seed);
  if (update_key) driver.set_update_public_key(*update_key);
  if (auto error = driver.start()) {
    std::fprintf(stderr, "start-up failed: %s\n", error->c_str());
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) driver.handle_line(line);
  // End of input is the user quitting.
  driver.shut_down(true);
  return 0;
}
