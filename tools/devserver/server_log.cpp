#include "server_log.hpp"

#include <spdlog/cfg/env.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace quorvel::devserver {

spdlog::logger& logger() {
  static spdlog::logger& instance = []() -> spdlog::logger& {
    // Standard output carries only the "listening on" line; everything else goes here.
    auto l = spdlog::stderr_logger_mt("quorvel_devserver");
    l->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%eZ %l %n: %v",
                                                                 spdlog::pattern_time_type::utc));
    spdlog::cfg::load_env_levels();
    return *l;
  }();
  return instance;
}

}  // namespace quorvel::devserver
