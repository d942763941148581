#pragma once
// One logger per target name, so the level filter (SPDLOG_LEVEL) can address
// each subsystem and every line says where it came from.
#include <spdlog/spdlog.h>

namespace quorvel::log {

// Sets up standard-error logging with the level filter from SPDLOG_LEVEL
// (default info). Safe to call more than once.
void init();

spdlog::logger& shell();        // quorvel_desktop_lib
spdlog::logger& engine();       // quorvel_desktop_lib::engine
spdlog::logger& db();           // quorvel_desktop_lib::db
spdlog::logger& sync();         // quorvel_desktop_lib::sync
spdlog::logger& credentials();  // quorvel_desktop_lib::credentials
spdlog::logger& host();         // quorvel_desktop_lib::host
spdlog::logger& activity();     // quorvel_desktop_lib::activity

// Writing a record: log::info(log::engine(), "format {}", value). The text is
// formatted by fmt's compiled vformat, so a call site instantiates only the
// packing of its arguments, not spdlog's formatting path (which made every
// file that logs several times slower to compile).
void write(spdlog::logger& to, spdlog::level::level_enum level, fmt::string_view format,
           fmt::format_args args);

template <typename... Args>
void trace(spdlog::logger& to, fmt::format_string<Args...> format, Args&&... args) {
  if (to.should_log(spdlog::level::trace))
    write(to, spdlog::level::trace, format, fmt::make_format_args(args...));
}
template <typename... Args>
void debug(spdlog::logger& to, fmt::format_string<Args...> format, Args&&... args) {
  if (to.should_log(spdlog::level::debug))
    write(to, spdlog::level::debug, format, fmt::make_format_args(args...));
}
template <typename... Args>
void info(spdlog::logger& to, fmt::format_string<Args...> format, Args&&... args) {
  if (to.should_log(spdlog::level::info))
    write(to, spdlog::level::info, format, fmt::make_format_args(args...));
}
template <typename... Args>
void warn(spdlog::logger& to, fmt::format_string<Args...> format, Args&&... args) {
  if (to.should_log(spdlog::level::warn))
    write(to, spdlog::level::warn, format, fmt::make_format_args(args...));
}
template <typename... Args>
void error(spdlog::logger& to, fmt::format_string<Args...> format, Args&&... args) {
  if (to.should_log(spdlog::level::err))
    write(to, spdlog::level::err, format, fmt::make_format_args(args...));
}

}  // namespace quorvel::log
