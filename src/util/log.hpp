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

}  // namespace quorvel::log
