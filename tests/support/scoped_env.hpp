#pragma once
// Sets or unsets environment variables for a scope and puts the old values
// back at its end, newest first.
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  // One variable: set to `value`, or unset when it is nullopt.
  ScopedEnv(const std::string& name, const std::optional<std::string>& value) {
    value ? set(name, *value) : unset(name);
  }
  ~ScopedEnv() { restore(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
  }
  // Only remembers the value, for code under test that changes it itself.
  void keep(const std::string& name) { remember(name); }

  void restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
    saved_.clear();
  }

 private:
  void remember(const std::string& name) {
    const char* v = getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace quorvel::test
