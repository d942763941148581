#include "engine/account/server_url.hpp"

#include <algorithm>
#include <cctype>

#include "api/api_client.hpp"

namespace quorvel::engine {
namespace {

std::string lowercase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Four decimal parts, the first 127: the whole 127.0.0.0/8 block.
bool loopback_ipv4(std::string_view host) {
  int parts = 0;
  std::string_view first;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) ||
        std::stoi(std::string(part)) > 255) {
      return false;
    }
    if (parts++ == 0) first = part;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4 && first == "127";
}

// The host of an http:// address: after any user part, without the port.
// Anything unusual counts as not loopback, which is the safe answer.
bool loopback_host(std::string_view url_after_scheme) {
  std::string_view authority = url_after_scheme.substr(0, url_after_scheme.find_first_of("/?#\\"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  const std::string h = lowercase(host);
  return h == "localhost" || h == "[::1]" || loopback_ipv4(h);
}

}  // namespace

Result<std::string, engine::CommandError> check_server_url(std::string_view typed) {
  std::string base = api::normalize_api_base(typed);
  const std::string_view b = base;
  if (b.size() < 7 || !(b.starts_with("http://") || b.starts_with("https://"))) {
    return Err{engine::CommandError{"BAD_URL", "Server URL must start with http:// or https://", {}}};
  }
  // The password and the tokens would cross the network readable by anyone on the way.
  if (b.starts_with("http://") && !loopback_host(b.substr(7))) {
    return Err{engine::CommandError{"BAD_URL", std::string(kInsecureServerUrlMessage), {}}};
  }
  return base;
}

}  // namespace quorvel::engine
