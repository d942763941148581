#include "apps/lower_case.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace quorvel::apps {
namespace {

// Eight ASCII bytes at once: a capital's byte gets 0x20 added. Each byte is
// below 0x80, so the sums below never carry into the next one.
std::uint64_t lower_ascii_word(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  const std::uint64_t at_least_a = w + kOnes * (0x80 - 'A');  // high bit: byte >= 'A'
  const std::uint64_t above_z = w + kOnes * (0x80 - 'Z' - 1);  // high bit: byte > 'Z'
  const std::uint64_t capitals = (at_least_a ^ above_z) & (kOnes * 0x80);
  return w | (capitals >> 2);
}

// Appends text[from, to), all ASCII, lower-cased.
void append_ascii_lowered(std::string_view text, std::size_t from, std::size_t to, std::string& out) {
  const std::size_t start = out.size();
  out.append(text.data() + from, to - from);
  char* p = out.data() + start;
  const std::size_t n = to - from;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + i, 8);
    word = lower_ascii_word(word);
    std::memcpy(p + i, &word, 8);
  }
  for (; i < n; ++i) {
    if (p[i] >= 'A' && p[i] <= 'Z') p[i] = static_cast<char>(p[i] + 0x20);
  }
}

// The first byte at or after `i` that is not ASCII; the size when none is.
std::size_t next_non_ascii(std::string_view text, std::size_t i) {
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Titles are lower-cased several times per sample and are mostly ASCII, for
// which the mapping is the plain one. Each run between ASCII white space
// that holds anything else goes to ICU whole: the one context-dependent
// mapping, the final sigma, looks across letters and case-ignorable marks,
// never across white space, so the runs are independent.
std::string lower_case(std::string_view text) {
  // Most titles: one copy, lowered in place, eight bytes at a time.
  std::string out(text);
  std::size_t i = 0;
  for (; i + 8 <= out.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, out.data() + i, 8);
    if ((word & 0x8080808080808080) != 0) break;
    word = lower_ascii_word(word);
    std::memcpy(out.data() + i, &word, 8);
  }
  for (; i < out.size() && static_cast<unsigned char>(out[i]) < 0x80; ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 0x20);
  }
  if (i == out.size()) return out;

  // From the start of the first run that is not all ASCII, run by run.
  while (i > 0 && !ascii_space(text[i - 1])) --i;
  out.resize(i);
  while (i < text.size()) {
    const std::size_t first = next_non_ascii(text, i);
    if (first == text.size()) {
      append_ascii_lowered(text, i, first, out);
      break;
    }
    std::size_t begin = first;
    while (begin > i && !ascii_space(text[begin - 1])) --begin;
    std::size_t end = first;
    while (end < text.size() && !ascii_space(text[end])) ++end;
    append_ascii_lowered(text, i, begin, out);
    const std::string_view run = text.substr(begin, end - begin);
    const std::size_t before = out.size();
    UErrorCode status = U_ZERO_ERROR;
    if (run.size() <= static_cast<std::size_t>(INT32_MAX)) {
      icu::StringByteSink<std::string> sink(&out);
      // The root locale: no Turkish or Lithuanian rules, whatever the session's.
      icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(run.data(), static_cast<std::int32_t>(run.size())), sink,
                                nullptr, status);
    } else {
      status = U_BUFFER_OVERFLOW_ERROR;
    }
    // Only out of memory or a run past 2 GiB: that run stays as it was.
    if (U_FAILURE(status)) out.replace(before, std::string::npos, run);
    i = end;
  }
  return out;
}

}  // namespace quorvel::apps
