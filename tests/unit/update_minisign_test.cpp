// Update signatures made by Debian's minisign tool, checked by our verifier.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "store/store_test_support.hpp"
#include "update/minisign.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Large enough that a prehashed signature reads it in several pieces.
std::string release_file() {
  std::string bytes(200'000, 'Q');
  bytes += "the new agent";
  return bytes;
}

// A key pair without a password, and files signed with it by the real tool.
class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run("minisign -G -W -p " + q(dir / "key.pub") + " -s " + q(dir / "key.sec")), 0) << "minisign missing?";
    ASSERT_EQ(run("minisign -G -W -p " + q(dir / "other.pub") + " -s " + q(dir / "other.sec")), 0);
    write_text(file, release_file());
  }
  static std::string q(const fs::path& p) { return "'" + p.string() + "'"; }
  static int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }
  // The .minisig text of `file`; `legacy` signs the file itself rather than its digest.
  std::string sign(const std::string& key, bool legacy, const std::string& comment = "quorvel 1.4.0") {
    const fs::path sig = dir / "file.minisig";
    fs::remove(sig);
    EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + q(dir / (key + ".sec")) + " -m " +
                  q(file) + " -x " + q(sig) + " -t '" + comment + "'"),
              0);
    return read_text(sig);
  }
  update::MinisignKey key(const std::string& name) {
    auto k = update::parse_minisign_key(read_text(dir / (name + ".pub")));
    EXPECT_TRUE(k.ok()) << (k.ok() ? "" : k.error());
    return k.ok() ? *k : update::MinisignKey{};
  }

  TempDir dir;
  fs::path file = dir / "Quorvel.AppImage";
};

TEST_F(MinisignTest, SignaturesOfTheToolVerifyInBothForms) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const auto ok = update::verify_minisign_file(key("key"), sign("key", legacy), file);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(*ok, "quorvel 1.4.0");
  }
  // The key's base64 line alone is enough.
  const std::string line = read_text(dir / "key.pub").substr(read_text(dir / "key.pub").find('\n') + 1);
  EXPECT_TRUE(update::verify_minisign_file(update::parse_minisign_key(line).value(), sign("key", false), file).ok());
}

TEST_F(MinisignTest, WhatDoesNotVerifyIsRefusedWithItsReason) {
  const std::string good = sign("key", false);
  std::string comment_changed = good;
  comment_changed.replace(comment_changed.find("quorvel 1.4.0"), 13, "quorvel 9.9.9");
  struct Case {
    const char* name;
    std::function<std::string()> signature;  // may change the file too
    std::string error;
  };
  const Case cases[] = {
      {"the file changed after signing", [&] { write_text(file, "something else"); return good; },
       "the update's signature does not match the file"},
      {"signed with another key", [&] { return sign("other", false); }, "the update was signed with another key"},
      {"a trusted comment changed", [&] { return comment_changed; },
       "the update's trusted comment does not match its signature"},
      {"not a signature", [] { return std::string("untrusted comment: x\nnot base64\n"); },
       "the update's signature is not in the minisign format"},
      {"an empty answer", [] { return std::string(); }, "the update's signature is not in the minisign format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(file, release_file());
    const std::string signature = c.signature();
    const auto r = update::verify_minisign_file(key("key"), signature, file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  const auto missing = update::verify_minisign_file(key("key"), good, dir / "gone.AppImage");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "the update file cannot be read");
}

std::string to_base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

std::string from_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                              nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  out.resize(len);
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Signatures the tool will not make (a comment longer than it signs): from
// the key pair's secret half, which `minisign -G -W` leaves unencrypted.
class CraftedSigner {
 public:
  explicit CraftedSigner(const std::string& secret_file_text) {
    const std::string raw = from_base64(split_lines(secret_file_text).at(1));
    EXPECT_EQ(raw.size(), 158u);
    EXPECT_EQ(raw.substr(0, 4), std::string("Ed\0\0", 4)) << "not an unencrypted minisign secret key";
    key_id_ = raw.substr(54, 8);
    secret_ = raw.substr(62, 64);
  }
  std::string sign(const std::string& message, const std::string& comment) const {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    const std::string signature = detached(std::string(reinterpret_cast<char*>(digest), sizeof digest));
    return "untrusted comment: crafted\n" + to_base64("ED" + key_id_ + signature) + "\ntrusted comment: " + comment +
           "\n" + to_base64(detached(signature + comment)) + "\n";
  }

 private:
  std::string detached(const std::string& message) const {
    std::string out(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(out.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(secret_.data()));
    return out;
  }
  std::string key_id_;
  std::string secret_;
};

// The agent takes a signature exactly when `minisign -V` does: each case is
// a signature file, a key file and the signed file, given to both.
TEST_F(MinisignTest, TheAgentAcceptsExactlyWhatMinisignAccepts) {
  const std::string comment = "timestamp:1800000000\tfile:quorvel-1.4.0.AppImage\tversion:1.4.0\tplatform:linux-x86_64";
  const std::string good = sign("key", false, comment);
  const std::string legacy = sign("key", true, comment);
  const std::string other = sign("other", false, comment);
  const std::string pub = read_text(dir / "key.pub");
  const CraftedSigner crafted(read_text(dir / "key.sec"));
  const auto lines = split_lines(good);
  auto edit = [&](const std::string& text, std::size_t line, auto change) {
    auto l = split_lines(text);
    change(l.at(line));
    return join_lines(l);
  };
  // A signature line's decoded bytes: algorithm (2), key id (8), signature (64).
  auto edit_bytes = [&](const std::string& text, std::size_t line, std::size_t at, const std::string& bytes) {
    return edit(text, line, [&](std::string& l) {
      std::string raw = from_base64(l);
      raw.replace(at, bytes.size(), bytes);
      l = to_base64(raw);
    });
  };
  std::string crlf;
  for (const auto& l : lines) crlf += l + "\r\n";
  const std::string our_key_id = from_base64(lines[1]).substr(2, 8);
  std::string flipped_file = release_file();
  flipped_file[100'000] ^= 1;

  struct Case {
    std::string name;
    std::string signature;
    std::string key;
    std::string file;
    bool minisign_accepts;  // as seen of minisign 0.11; the comparison below is what counts
  };
  const std::string f = release_file();
  const std::vector<Case> cases = {
      {"good, prehashed", good, pub, f, true},
      {"good, legacy", legacy, pub, f, true},
      {"CRLF line ends", crlf, pub, f, true},
      {"a changed untrusted comment", edit(good, 0, [](std::string& l) { l = "untrusted comment: anything at all"; }),
       pub, f, true},
      {"one byte of the file flipped", good, pub, flipped_file, false},
      {"one byte of the trusted comment flipped", edit(good, 2, [](std::string& l) { l.back() ^= 1; }), pub, f,
       false},
      {"another key", other, pub, f, false},
      {"another key under our key id", edit_bytes(other, 1, 2, our_key_id), pub, f, false},
      {"another key id", edit_bytes(good, 1, 2, "12345678"), pub, f, false},
      {"legacy relabelled prehashed", edit_bytes(legacy, 1, 0, "ED"), pub, f, false},
      {"prehashed relabelled legacy", edit_bytes(good, 1, 0, "Ed"), pub, f, false},
      {"no \"untrusted comment:\" prefix", edit(good, 0, [](std::string& l) { l = l.substr(18); }), pub, f, false},
      {"a leading empty line", "\n" + good, pub, f, false},
      {"a blank line inside", edit(good, 1, [](std::string& l) { l += "\n"; }), pub, f, false},
      {"blank lines after", good + "\n\n", pub, f, true},
      {"a fifth line", good + "a fifth line\n", pub, f, true},
      {"no line break at the end", good.substr(0, good.size() - 1), pub, f, true},
      {"a key file with a trailing line", good, pub + "a trailing line\n", f, true},
      {"a 9000-character trusted comment", crafted.sign(f, comment + std::string(9000, 'x')), pub, f, false},
      {"a trusted comment as long as minisign reads", crafted.sign(f, comment + std::string(8173 - comment.size(), 'x')),
       pub, f, true},
      {"a trusted comment one longer", crafted.sign(f, comment + std::string(8174 - comment.size(), 'x')), pub, f,
       false},
      {"CR inside the trusted comment", edit(good, 2, [](std::string& l) { l += "\rversion:0.1.0"; }), pub, f, true},
      {"NUL inside the trusted comment", edit(good, 2, [](std::string& l) { l += std::string("\0x", 2); }), pub, f,
       false},
      {"CR inside the untrusted comment", edit(good, 0, [](std::string& l) { l += "\rmore"; }), pub, f, true},
      {"NUL inside the untrusted comment", edit(good, 0, [](std::string& l) { l += std::string("\0x", 2); }), pub, f,
       false},
      {"an untrusted comment longer than minisign reads", edit(good, 0, [](std::string& l) { l += std::string(1100, 'x'); }),
       pub, f, false},
      {"unused bits set in the last base64 digit", edit(good, 3, [](std::string& l) { ++l[l.size() - 3]; }), pub, f,
       true},
      {"base64 padding missing", edit(good, 3, [](std::string& l) { l.resize(l.size() - 2); }), pub, f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir / "case.minisig", c.signature);
    write_text(dir / "case.pub", c.key);
    write_text(dir / "case.bin", c.file);
    const bool minisign_accepts =
        run("minisign -V -q -m " + q(dir / "case.bin") + " -p " + q(dir / "case.pub") + " -x " + q(dir / "case.minisig")) ==
        0;
    const auto k = update::parse_minisign_key(c.key);
    const auto agent = k.ok() ? update::verify_minisign_file(*k, c.signature, dir / "case.bin")
                              : Result<std::string, std::string>(Err{k.error()});
    EXPECT_EQ(agent.ok(), minisign_accepts) << (agent.ok() ? "the agent accepted" : "the agent refused: " + agent.error());
    EXPECT_EQ(minisign_accepts, c.minisign_accepts) << "minisign itself changed";
  }
}

TEST(MinisignKeyTest, ThePlaceholderAndOtherTextsAreNoKey) {
  for (const char* text : {"QUORVEL_UPDATER_PUBLIC_KEY_NOT_CONFIGURED", "", "untrusted comment: k\nRWQ=",
                           "untrusted comment: k\nUldU+GVnVhaYSdBJq0TRW/ZpJRQ5UbvCPLO+BLGfl6eS7A+lkZkaxCID"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(update::parse_minisign_key(text).ok());
  }
}

}  // namespace
}  // namespace quorvel::test
