#pragma once
// Programs the tests start (the devserver, the stand-in portal) are named at
// build time relative to the test executables' folder: the same text in
// every clone, so compiled tests come from the compiler cache whichever
// folder they are built in.
#include <filesystem>
#include <string>

namespace quorvel::test {

inline std::string test_program(const char* relative_to_test_binary) {
  const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return (here / relative_to_test_binary).lexically_normal().string();
}

}  // namespace quorvel::test
