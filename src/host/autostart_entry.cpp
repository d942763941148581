#include "host/autostart_entry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "util/atomic_file.hpp"

namespace quorvel::host {
namespace {

// An Exec argument as a desktop entry holds it: reserved characters force
// double quotes, inside which `"`, `` ` ``, `$` and `\` take a backslash; a
// literal `%` is doubled so it is not read as a field code; last, the value
// escapes of any string (backslash, newline, tab, carriage return).
std::string exec_argument(const std::string& arg) {
  std::string quoted;
  const bool needs_quotes = arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  if (needs_quotes) quoted.push_back('"');
  for (char c : arg) {
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  if (needs_quotes) quoted.push_back('"');

  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value.push_back(c);
    }
  }
  return value;
}

// The program of an Exec value, undoing exec_argument: the value escapes,
// then the quoting of the first argument, then doubled percent signs.
std::string exec_program(const std::string& value) {
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      switch (next) {
        case 's': unescaped.push_back(' '); break;
        case 'n': unescaped.push_back('\n'); break;
        case 't': unescaped.push_back('\t'); break;
        case 'r': unescaped.push_back('\r'); break;
        default: unescaped.push_back(next);
      }
    } else {
      unescaped.push_back(value[i]);
    }
  }
  std::string program;
  std::size_t i = 0;
  if (!unescaped.empty() && unescaped[0] == '"') {
    for (i = 1; i < unescaped.size() && unescaped[i] != '"'; ++i) {
      if (unescaped[i] == '\\' && i + 1 < unescaped.size()) ++i;
      program.push_back(unescaped[i]);
    }
  } else {
    for (; i < unescaped.size() && unescaped[i] != ' ' && unescaped[i] != '\t'; ++i) program.push_back(unescaped[i]);
  }
  std::string plain;
  for (std::size_t k = 0; k < program.size(); ++k) {
    plain.push_back(program[k]);
    if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') ++k;
  }
  return plain;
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

std::filesystem::path AutostartEntry::executable_to_start(const std::optional<std::string>& appimage,
                                                          std::filesystem::path running) {
  if (appimage && std::filesystem::path(*appimage).is_absolute()) return *appimage;
  return running;
}

std::string AutostartEntry::contents() const {
  std::ostringstream out;
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Version=1.0\n"
      << "Name=" << app_name_ << "\n"
      << "Comment=" << app_name_ << "startup script\n"
      << "Exec=" << exec_argument(executable_.string()) << " --autostart\n"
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
  std::optional<std::string> program;
  while (std::getline(in, line)) {
    // A desktop may switch an entry off by hiding it rather than deleting it.
    if (line == "Hidden=true") return false;
    if (line.starts_with("Exec=") && !program) program = exec_program(line.substr(5));
  }
  // An entry that launches nothing (the AppImage moved or deleted, the package
  // removed) does not start the agent: showing it on would be a lie. A bare
  // command name is left to the session's PATH.
  if (!program || program->empty()) return false;
  if (std::filesystem::path(*program).is_absolute() && ::access(program->c_str(), X_OK) != 0) return false;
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
  // Readable by all like any desktop entry; replaced whole, so a session
  // starting meanwhile never reads half an entry.
  if (auto written = util::write_file_atomically(file_, contents(), 0644); !written) {
    return Err{"could not write the autostart entry: " + written.error()};
  }
  return ok_unit;
}

}  // namespace quorvel::host
