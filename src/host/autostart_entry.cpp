#include "host/autostart_entry.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quorvel::host {
namespace {

// Quoting of an Exec argument: reserved characters force double quotes, in
// which `"`, `` ` ``, `$` and `\` are escaped.
std::string exec_quote(const std::string& arg) {
  if (arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) return arg;
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  // Desktop entry values escape backslashes once more.
  std::string escaped;
  for (char c : out) {
    if (c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path file, std::filesystem::path executable, std::string app_name)
    : file_(std::move(file)), executable_(std::move(executable)), app_name_(std::move(app_name)) {}

std::optional<std::filesystem::path> AutostartEntry::default_file(const std::optional<std::string>& xdg_config_home,
                                                                  const std::optional<std::string>& home) {
  std::filesystem::path base;
  if (xdg_config_home && !xdg_config_home->empty() && std::filesystem::path(*xdg_config_home).is_absolute()) {
    base = *xdg_config_home;
  } else if (home && !home->empty()) {
    base = std::filesystem::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "autostart" / "com.pembra.quorvel.desktop";
}

std::string AutostartEntry::contents() const {
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Version=1.0\n"
      << "Name=" << app_name_ << "\n"
      << "Comment=" << app_name_ << "startup script\n"
      << "Exec=" << exec_quote(executable_.string()) << " --autostart\n"
      << "StartupNotify=false\n"
      << "Terminal=false\n";
  return out.str();
}

std::optional<bool> AutostartEntry::enabled() const {
  // Called for every snapshot: one stat, and a read only when the entry exists.
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return std::nullopt;
  }
  std::ifstream in(file_);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    // A desktop may switch an entry off by hiding it rather than deleting it.
    if (line == "Hidden=true") return false;
  }
  return true;
}

Status<std::string> AutostartEntry::set(bool enabled) const {
  std::error_code ec;
  if (!enabled) {
    if (!std::filesystem::remove(file_, ec) && ec) return Err{"could not remove " + file_.string() + ": " + ec.message()};
    return ok_unit;
  }
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return Err{"could not create " + file_.parent_path().string() + ": " + ec.message()};
  const std::filesystem::path tmp = file_.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << contents();
    out.flush();
    if (!out) return Err{"could not write " + tmp.string() + ": " + std::strerror(errno)};
  }
  std::filesystem::rename(tmp, file_, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return Err{"could not write " + file_.string() + ": " + ec.message()};
  }
  return ok_unit;
}

}  // namespace quorvel::host
