#include "util/running_appimage.hpp"

#include <cstdlib>
#include <system_error>

namespace quorvel::util {

namespace fs = std::filesystem;

std::optional<fs::path> running_appimage(const char* appimage, const char* appdir, const fs::path& self_exe) {
  if (appimage == nullptr || appdir == nullptr || *appimage == '\0' || *appdir == '\0') return std::nullopt;
  const fs::path image(appimage);
  if (!image.is_absolute() || !fs::path(appdir).is_absolute()) return std::nullopt;
  // /proc/self/exe is resolved; the mount point may be named through a link.
  std::error_code ec;
  const fs::path dir = fs::canonical(appdir, ec);
  if (ec) return std::nullopt;
  const fs::path exe = self_exe.lexically_normal();
  auto e = exe.begin();
  for (const fs::path& part : dir) {
    if (part.empty()) continue;  // a trailing separator
    if (e == exe.end() || *e != part) return std::nullopt;
    ++e;
  }
  if (e == exe.end()) return std::nullopt;  // the folder itself is no executable
  return image;
}

std::optional<fs::path> running_appimage_from_environment() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return running_appimage(std::getenv("APPIMAGE"), std::getenv("APPDIR"), exe);
}

}  // namespace quorvel::util
