// Update signatures made by Debian's minisign tool, checked by our verifier.
#include <gtest/gtest.h>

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

TEST(MinisignKeyTest, ThePlaceholderAndOtherTextsAreNoKey) {
  for (const char* text : {"QUORVEL_UPDATER_PUBLIC_KEY_NOT_CONFIGURED", "", "untrusted comment: k\nRWQ=",
                           "untrusted comment: k\nUldU+GVnVhaYSdBJq0TRW/ZpJRQ5UbvCPLO+BLGfl6eS7A+lkZkaxCID"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(update::parse_minisign_key(text).ok());
  }
}

}  // namespace
}  // namespace quorvel::test
