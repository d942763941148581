#pragma once
// A task run so that no failure escapes its thread: what it throws is
// logged with where it ran, and the thread goes on.
#include <functional>
#include <string_view>

namespace quorvel::runtime {

void run_guarded(std::string_view where, const std::function<void()>& task) noexcept;

}  // namespace quorvel::runtime
