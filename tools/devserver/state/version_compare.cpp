#include "state/version_compare.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace quorvel::devserver {
namespace {

std::uint64_t piece_value(std::string_view p) {
  if (!p.empty() && p.front() == '+') p.remove_prefix(1);
  if (p.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : p) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

std::array<std::uint64_t, 3> triple(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  while (!t.empty() && t.front() == 'v') t.remove_prefix(1);
  std::array<std::uint64_t, 3> out{0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (i == 2) {
      out[2] = piece_value(t);
      break;
    }
    const auto cut = t.find_first_of(".-+");
    if (cut == std::string_view::npos) {
      out[static_cast<std::size_t>(i)] = piece_value(t);
      break;
    }
    out[static_cast<std::size_t>(i)] = piece_value(t.substr(0, cut));
    t.remove_prefix(cut + 1);
  }
  return out;
}

}  // namespace

bool is_newer_version(std::string_view candidate, std::string_view current) {
  return triple(candidate) > triple(current);
}

}  // namespace quorvel::devserver
