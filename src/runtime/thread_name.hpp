#pragma once
#include <string>
#include <string_view>

namespace quorvel::runtime {

// Linux keeps at most 15 characters of a thread's name.
inline constexpr std::size_t kMaxThreadNameLength = 15;

// `base` shortened so that `base + suffix` fits; the suffix is kept whole.
std::string thread_name(std::string_view base, std::string_view suffix = {});

// Names the calling thread (shown by top -H, gdb and /proc/<pid>/task/*/comm).
void set_current_thread_name(std::string_view name);

}  // namespace quorvel::runtime
