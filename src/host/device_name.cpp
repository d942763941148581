#include "host/device_name.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "util/text.hpp"

namespace quorvel::host {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

std::optional<std::string> system_host_name() {
  char buf[257] = {0};
  if (gethostname(buf, 256) != 0) return std::nullopt;
  // The name ends at the first NUL or after 256 bytes.
  return std::string(buf, strnlen(buf, 256));
}

}  // namespace

std::string device_name_from(const std::optional<std::string>& computername, const std::optional<std::string>& hostname,
                             const std::optional<std::string>& system_name) {
  std::optional<std::string> raw = computername ? computername : hostname ? hostname : system_name;
  std::string name = raw ? util::to_valid_utf8(*raw) : std::string();
  const std::string_view trimmed = util::trim_unicode(name);
  if (trimmed.empty()) return "linux computer";
  return std::string(util::first_chars(trimmed, 200));
}

std::string device_name() {
  const auto computername = env("COMPUTERNAME");
  const auto hostname = computername ? std::nullopt : env("HOSTNAME");
  return device_name_from(computername, hostname, computername || hostname ? std::nullopt : system_host_name());
}

}  // namespace quorvel::host
