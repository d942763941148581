#include "apps/lower_case.hpp"

#include <cstdint>
#include <cstring>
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

// Eight ASCII bytes at once: a capital's byte gets 0x20 added. Each byte is
// below 0x80, so the sums below never carry into the next one.
std::uint64_t lower_ascii_word(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  const std::uint64_t at_least_a = w + kOnes * (0x80 - 'A');  // high bit: byte >= 'A'
  const std::uint64_t above_z = w + kOnes * (0x80 - 'Z' - 1);  // high bit: byte > 'Z'
  const std::uint64_t capitals = (at_least_a ^ above_z) & (kOnes * 0x80);
  return w | (capitals >> 2);
}

}  // namespace

// Titles are lower-cased several times per sample and are mostly ASCII. No
// mapping makes a character longer, so the result is written over a copy.
std::string lower_case(std::string_view text) {
  std::string out(text);
  char* w = out.data();
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080) == 0) {
        word = lower_ascii_word(word);
        std::memcpy(w, &word, 8);
        w += 8;
        i += 8;
        continue;
      }
    }
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      *w++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
      ++i;
      continue;
    }
    const auto d = util::decode_utf8_at(text, i);
    std::string_view ch = text.substr(i, d ? d->len : 1);
    std::string lowered;
    if (d && lower(d->cp) != d->cp) {
      util::append_utf8(lower(d->cp), lowered);
      ch = lowered;
    }
    std::memcpy(w, ch.data(), ch.size());
    w += ch.size();
    i += d ? d->len : 1;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

}  // namespace quorvel::apps
