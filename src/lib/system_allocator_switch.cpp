#include "lib/system_allocator_switch.hpp"

#include <cstdlib>

namespace {

// Written by the initialiser before any thread exists; read-only afterwards.
bool g_ours = false;

// The user's own value, either way, stands.
__attribute__((constructor)) void set_switch() {
  using quorvel::lib::kSystemAllocatorVariable;
  if (std::getenv(kSystemAllocatorVariable) == nullptr) g_ours = ::setenv(kSystemAllocatorVariable, "1", 0) == 0;
}

}  // namespace

extern "C" bool quorvel_system_allocator_switch_is_ours() { return g_ours; }
