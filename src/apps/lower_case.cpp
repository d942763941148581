#include "apps/lower_case.hpp"

#include <cstdint>
#include <optional>

#include "util/utf8.hpp"

namespace quorvel::apps {
namespace {

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// In these blocks capitals and small letters alternate, the capital first.
bool alternating_capital(char32_t c) {
  const bool even_first = in(c, 0x0100, 0x012F) || in(c, 0x0132, 0x0137) || in(c, 0x014A, 0x0177) ||
                          in(c, 0x0460, 0x0481) || in(c, 0x048A, 0x04BF) || in(c, 0x04D0, 0x052F) ||
                          in(c, 0x1E00, 0x1E95) || in(c, 0x1EA0, 0x1EFF);
  const bool odd_first = in(c, 0x0139, 0x0148) || in(c, 0x0179, 0x017E) || in(c, 0x04C1, 0x04CE);
  return (even_first && c % 2 == 0) || (odd_first && c % 2 == 1);
}

char32_t lower(char32_t c) {
  if (in(c, 'A', 'Z')) return c + 0x20;
  if (c < 0x80) return c;
  if (in(c, 0x00C0, 0x00DE) && c != 0x00D7) return c + 0x20;
  if (c == 0x0130) return 'i';  // capital I with dot above
  if (c == 0x0178) return 0x00FF;
  if (c == 0x1E9E) return 0x00DF;  // capital sharp s
  if (alternating_capital(c)) return c + 1;
  if (in(c, 0x0391, 0x03AB) && c != 0x03A2) return c + 0x20;
  if (c == 0x0386) return 0x03AC;
  if (in(c, 0x0388, 0x038A)) return c + 0x25;
  if (c == 0x038C) return 0x03CC;
  if (in(c, 0x038E, 0x038F)) return c + 0x3F;
  if (in(c, 0x0410, 0x042F)) return c + 0x20;
  if (in(c, 0x0400, 0x040F)) return c + 0x50;
  if (c == 0x04C0) return 0x04CF;
  if (in(c, 0x0531, 0x0556)) return c + 0x30;
  if (in(c, 0xFF21, 0xFF3A)) return c + 0x20;
  return c;
}

}  // namespace

std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = util::decode_utf8_at(text, i);
    if (!d) {
      out.push_back(text[i++]);
      continue;
    }
    util::append_utf8(lower(d->cp), out);
    i += d->len;
  }
  return out;
}

}  // namespace quorvel::apps
