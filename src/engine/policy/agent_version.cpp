#include "engine/policy/agent_version.hpp"

#include <cctype>
#include <limits>

#include "engine/engine.hpp"

namespace quorvel::engine {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::uint64_t piece_value(std::string_view p) {
  if (!p.empty() && p.front() == '+') p.remove_prefix(1);
  if (p.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::array<std::uint64_t, 3> parse_agent_version(std::string_view text) {
  text = trim(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::array<std::uint64_t, 3> out{0, 0, 0};
  for (std::size_t i = 0; i < 3 && !text.empty(); ++i) {
    if (i == 2) {
      out[i] = piece_value(text);  // the last piece keeps the rest, separators included
      break;
    }
    const std::size_t sep = text.find_first_of(".-+");
    out[i] = piece_value(text.substr(0, sep));
    if (sep == std::string_view::npos) break;
    text.remove_prefix(sep + 1);
  }
  return out;
}

bool update_required(const PolicyState& state) {
  if (!state.min_agent_version) return false;
  return parse_agent_version(kAgentVersion) < parse_agent_version(*state.min_agent_version);
}

}  // namespace quorvel::engine
