#pragma once
// What the GNOME tests share: a shell started or the test failed with why,
// the programs and extensions they install, and bounded waits that keep the
// test's own bus connections' signals flowing.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support/gnome_shell_session.hpp"
#include "support/test_programs.hpp"

namespace quorvel::test {

inline std::string quorvel_extension_dir() { return test_program(QUORVEL_EXTENSION_PATH); }
inline std::string test_extension_dir() { return test_program(TEST_EXTENSION_PATH); }
inline std::string test_window_program() { return test_program(GNOME_TEST_WINDOW_PATH); }

inline std::unique_ptr<GnomeShellSession> start_shell(const GnomeShellOptions& options) {
  auto started = GnomeShellSession::start(options);
  if (!started) {
    ADD_FAILURE() << "no headless GNOME Shell: " << started.error();
    return nullptr;
  }
  return std::move(started.value());
}

// Polls `condition`, dispatching this thread's default main context in
// between (signals subscribed from the test's thread arrive there).
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace quorvel::test
