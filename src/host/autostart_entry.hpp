#pragma once
// "Start at sign-in": an XDG autostart desktop entry that launches the agent
// with --autostart. The entry on disk is the only truth.
#include <filesystem>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace quorvel::host {

class AutostartEntry {
 public:
  // `file`: the .desktop file; `executable`: what it launches.
  AutostartEntry(std::filesystem::path file, std::filesystem::path executable, std::string app_name);

  // Where the entry lives: $XDG_CONFIG_HOME/autostart (when absolute) or
  // $HOME/.config/autostart. nullopt when neither gives a place.
  static std::optional<std::filesystem::path> default_file(const std::optional<std::string>& xdg_config_home,
                                                           const std::optional<std::string>& home);

  // What the entry should launch: the AppImage file when running from one
  // (`appimage`, its absolute path as the runtime exports it), since the
  // running binary lives in a mount that is gone once the agent exits;
  // `running` otherwise.
  static std::filesystem::path executable_to_start(const std::optional<std::string>& appimage,
                                                   std::filesystem::path running);

  // true: an entry exists and is not hidden; false: none; nullopt: cannot tell.
  std::optional<bool> enabled() const;
  Status<std::string> set(bool enabled) const;

  // The entry's text.
  std::string contents() const;

 private:
  std::filesystem::path file_;
  std::filesystem::path executable_;
  std::string app_name_;
};

}  // namespace quorvel::host
