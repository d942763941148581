#pragma once
// Which AppImage, if any, this process runs from. The AppImage runtime sets
// APPIMAGE (the image file) and APPDIR (where it mounted it) for the program
// inside; both are inherited by whatever that program starts, such as a
// terminal, so a variable alone proves nothing about this process.
#include <filesystem>
#include <optional>

namespace quorvel::util {

// `appimage` when it and `appdir` are absolute paths and `self_exe` (what
// /proc/self/exe names) lies inside `appdir`; else nullopt.
std::optional<std::filesystem::path> running_appimage(const char* appimage, const char* appdir,
                                                      const std::filesystem::path& self_exe);

// The same from this process's environment and /proc/self/exe.
std::optional<std::filesystem::path> running_appimage_from_environment();

}  // namespace quorvel::util
