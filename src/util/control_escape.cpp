#include "util/control_escape.hpp"

#include <cstdio>

namespace quorvel::util {
namespace {

// Length of the control sequence starting at `i`, 0 when there is none.
std::size_t control_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x20 || b == 0x7F) return 1;
  if (b == 0xC2 && i + 1 < s.size()) {
    const auto c = static_cast<unsigned char>(s[i + 1]);
    if (c >= 0x80 && c <= 0x9F) return 2;  // U+0080..U+009F, NEL among them
  }
  if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
    const auto c = static_cast<unsigned char>(s[i + 2]);
    if (c == 0xA8 || c == 0xA9) return 3;  // U+2028, U+2029
  }
  return 0;
}

void append_escaped(std::string& out, std::string_view seq) {
  char buf[8];
  const auto b = static_cast<unsigned char>(seq[0]);
  if (seq.size() == 1) {
    switch (b) {
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      default: std::snprintf(buf, sizeof buf, "\\x%02x", b); out += buf; return;
    }
  }
  const unsigned cp = seq.size() == 2 ? static_cast<unsigned char>(seq[1])
                                      : 0x2000u + (static_cast<unsigned char>(seq[2]) - 0x80u);
  std::snprintf(buf, sizeof buf, "\\u%04x", cp);
  out += buf;
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = control_at(text, i); n > 0) {
      append_escaped(out, text.substr(i, n));
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace quorvel::util
