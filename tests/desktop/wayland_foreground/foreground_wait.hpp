#pragma once
// Waiting for the window in front to become what a test expects, with a
// generous bound: the compositor's events arrive in their own time.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "engine/host.hpp"

namespace quorvel::test {

inline std::string describe(const engine::ForegroundWindow& w) {
  return "app " + w.app.value_or("<none>") + ", title " + w.title.value_or("<none>");
}

// The last window seen: the expected one, or whatever was there at the end.
inline engine::ForegroundWindow wait_for_front(const std::function<engine::ForegroundWindow()>& read,
                                               const std::function<bool(const engine::ForegroundWindow&)>& wanted,
                                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  engine::ForegroundWindow seen = read();
  while (!wanted(seen) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = read();
  }
  return seen;
}

inline std::function<bool(const engine::ForegroundWindow&)> titled(std::string title) {
  return [title](const engine::ForegroundWindow& w) { return w.title == title; };
}

inline bool nothing_in_front(const engine::ForegroundWindow& w) { return !w.app && !w.title; }

}  // namespace quorvel::test
