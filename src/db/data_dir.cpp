#include "db/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quorvel::db {

namespace fs = std::filesystem;

StoreResult<fs::path> resolve_data_dir(const std::optional<std::string>& xdg_data_home,
                                       const std::optional<std::string>& home) {
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and ignored.
  if (xdg_data_home && fs::path(*xdg_data_home).is_absolute()) {
    return fs::path(*xdg_data_home) / kAppIdentifier;
  }
  if (home && !home->empty()) return fs::path(*home) / ".local" / "share" / kAppIdentifier;
  return Err{StoreError{"no home directory could be determined"}};
}

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> account_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

}  // namespace

StoreResult<fs::path> resolve_data_dir() {
  std::optional<std::string> home = env("HOME");
  if (!home || home->empty()) home = account_home();
  return resolve_data_dir(env("XDG_DATA_HOME"), home);
}

}  // namespace quorvel::db
