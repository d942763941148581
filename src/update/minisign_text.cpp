#include "update/minisign_text.hpp"

#include <cstring>
#include <optional>
#include <vector>

namespace quorvel::update {
namespace {

// minisign's line buffers: a longer line is read in pieces, and the piece
// left over becomes the next line.
constexpr std::size_t kCommentBuffer = 1024;
constexpr std::size_t kSignatureBuffer = 103;  // base64 of 74 bytes, plus two
constexpr std::size_t kTrustedBuffer = 8192;
constexpr std::size_t kGlobalBuffer = 91;  // base64 of 64 bytes, plus two
constexpr std::size_t kKeyBuffer = 59;     // base64 of 42 bytes, plus two

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// fgets into a buffer of `size` bytes: up to and with the next LF, at most
// size - 1 bytes; nothing at the end of the text.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  std::optional<std::string_view> next(std::size_t size) {
    if (rest_.empty()) return std::nullopt;
    std::size_t n = std::min(rest_.size(), size - 1);
    const std::size_t lf = rest_.substr(0, n).find('\n');
    if (lf != std::string_view::npos) n = lf + 1;
    const std::string_view line = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return line;
  }

 private:
  std::string_view rest_;
};

struct Trimmed {
  std::string_view text;  // up to the first CR, LF or NUL
  bool had_newline = false;  // an LF before the first NUL
};

// What minisign's C strings make of a line.
Trimmed trim(std::string_view line) {
  const std::string_view c_string = line.substr(0, line.find('\0'));
  return {c_string.substr(0, c_string.find_first_of("\r\n")), c_string.find('\n') != std::string_view::npos};
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// minisign's own decoding: padded to whole groups of four, and (unlike
// libsodium's strict mode) bits left over after the last byte are ignored.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const std::string_view digits = text.substr(0, text.size() - pad);
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : digits) {
    const int v = base64_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from, std::size_t at) {
  std::memcpy(to.data(), from.data() + at, N);
}

Result<MinisignSignature, std::string> layout_error() {
  return Err{std::string("the update's signature is not in the minisign format")};
}

}  // namespace

Result<MinisignSignature, std::string> read_minisign_signature(std::string_view text) {
  LineReader lines(text);
  const auto untrusted = lines.next(kCommentBuffer);
  if (!untrusted) return layout_error();
  const Trimmed comment = trim(*untrusted);
  if (!comment.had_newline || !comment.text.starts_with(kUntrustedPrefix)) return layout_error();
  const auto signature_line = lines.next(kSignatureBuffer);
  if (!signature_line) return layout_error();
  const Trimmed signature_text = trim(*signature_line);
  if (!signature_text.had_newline) return layout_error();
  const auto trusted_line = lines.next(kTrustedBuffer);
  if (!trusted_line || !trusted_line->starts_with(kTrustedPrefix)) return layout_error();
  const Trimmed trusted = trim(trusted_line->substr(kTrustedPrefix.size()));
  if (!trusted.had_newline) return layout_error();
  // The last line may end the text without a line break; what follows it is never read.
  const auto global_line = lines.next(kGlobalBuffer);
  if (!global_line) return layout_error();

  const auto signature = from_base64(signature_text.text);
  if (!signature || signature->size() != 74) return layout_error();
  const auto global = from_base64(trim(*global_line).text);
  if (!global || global->size() != 64) return layout_error();
  MinisignSignature out;
  if ((*signature)[0] != 'E' || ((*signature)[1] != 'D' && (*signature)[1] != 'd')) {
    return Err{std::string("the update's signature uses an unknown algorithm")};
  }
  out.prehashed = (*signature)[1] == 'D';
  copy_bytes(out.key_id, *signature, 2);
  copy_bytes(out.signature, *signature, 10);
  out.trusted_comment = std::string(trusted.text);
  copy_bytes(out.global_signature, *global, 0);
  return out;
}

Result<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text) {
  std::string_view encoded = trim(text).text;
  const std::size_t lf = text.find('\n');
  if (lf != std::string_view::npos && lf + 1 < text.size()) {
    LineReader lines(text);
    lines.next(kCommentBuffer);  // a comment, whatever it says
    const auto key_line = lines.next(kKeyBuffer);
    if (!key_line) return Err{std::string("the update public key file has no key line")};
    encoded = trim(*key_line).text;
  }
  const auto raw = from_base64(encoded);
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return Err{std::string("the update public key is not a minisign key")};
  }
  MinisignPublicKey key;
  copy_bytes(key.key_id, *raw, 2);
  copy_bytes(key.public_key, *raw, 10);
  return key;
}

}  // namespace quorvel::update
