#include "util/log.hpp"

#include <spdlog/cfg/env.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <exception>
#include <mutex>
#include <string>

#include "util/control_escape.hpp"

namespace quorvel::log {
namespace {

std::once_flag g_once;

void init_once() {
  // Plain (uncoloured) stderr sink shared by every target; one line per record.
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
      "%Y-%m-%dT%H:%M:%S.%eZ %l %n: %v", spdlog::pattern_time_type::utc));
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("quorvel_desktop_lib", sink));
  spdlog::set_level(spdlog::level::info);
  for (const char* name :
       {"quorvel_desktop_lib::engine", "quorvel_desktop_lib::db", "quorvel_desktop_lib::sync",
        "quorvel_desktop_lib::credentials", "quorvel_desktop_lib::host",
        "quorvel_desktop_lib::activity"}) {
    spdlog::register_logger(std::make_shared<spdlog::logger>(name, sink));
  }
  spdlog::cfg::load_env_levels();
}

spdlog::logger& named(const char* name) {
  std::call_once(g_once, init_once);
  return *spdlog::get(name);
}

}  // namespace

void init() { std::call_once(g_once, init_once); }

void write(spdlog::logger& to, spdlog::level::level_enum level, fmt::string_view format,
           fmt::format_args args) {
  try {
    // Values often come from outside; escaped, none can end this record and forge the next.
    const std::string text = util::escape_controls(fmt::vformat(format, args));
    to.log(spdlog::source_loc{}, level, spdlog::string_view_t(text.data(), text.size()));
  } catch (const std::exception& e) {
    // A record that cannot be formatted must not take its caller down.
    const std::string text = "cannot format a log record: " + std::string(e.what());
    to.log(spdlog::source_loc{}, spdlog::level::err, spdlog::string_view_t(text.data(), text.size()));
  }
}

spdlog::logger& shell() {
  static spdlog::logger& l = named("quorvel_desktop_lib");
  return l;
}
spdlog::logger& engine() {
  static spdlog::logger& l = named("quorvel_desktop_lib::engine");
  return l;
}
spdlog::logger& db() {
  static spdlog::logger& l = named("quorvel_desktop_lib::db");
  return l;
}
spdlog::logger& sync() {
  static spdlog::logger& l = named("quorvel_desktop_lib::sync");
  return l;
}
spdlog::logger& credentials() {
  static spdlog::logger& l = named("quorvel_desktop_lib::credentials");
  return l;
}
spdlog::logger& host() {
  static spdlog::logger& l = named("quorvel_desktop_lib::host");
  return l;
}
spdlog::logger& activity() {
  static spdlog::logger& l = named("quorvel_desktop_lib::activity");
  return l;
}

}  // namespace quorvel::log
