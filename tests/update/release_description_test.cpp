// What the agent makes of the server's answer to an update check.
#include <gtest/gtest.h>

#include <sodium.h>

#include "update/minisign.hpp"
#include "update/release_description.hpp"

namespace quorvel::test {
namespace {

TEST(ReleaseDescriptionTest, TheEndpointCarriesPlatformArchitectureAndOurVersion) {
  EXPECT_EQ(update::update_endpoint("https://q.example"), "https://q.example/api/v1/agent/updates/linux/x86_64/1.3.0");
}

TEST(ReleaseDescriptionTest, ReleasesAreReadFromEitherFormAndOnlyNewerOnesCount) {
  struct Case {
    const char* name;
    const char* body;
    std::optional<std::string> version;  // nullopt: no update
    std::string url;
  };
  const Case cases[] = {
      {"single download", R"({"version":"1.4.0","notes":"n","pub_date":"2027-01-01T00:00:00Z","url":"u","signature":"s"})",
       "1.4.0", "u"},
      {"per platform", R"({"version":"1.3.1","platforms":{"darwin-aarch64":{"url":"m","signature":"x"},
                           "linux-x86_64":{"url":"l","signature":"s"}}})",
       "1.3.1", "l"},
      {"a leading v", R"({"version":"v2.0.0","url":"u","signature":"s"})", "v2.0.0", "u"},
      {"the same version", R"({"version":"1.3.0","url":"u","signature":"s"})", std::nullopt, ""},
      {"an older version", R"({"version":"1.2.9","url":"u","signature":"s"})", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = update::read_release_description(c.body, "1.3.0");
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->has_value(), c.version.has_value());
    if (!c.version) continue;
    EXPECT_EQ((*r)->version, *c.version);
    EXPECT_EQ((*r)->url, c.url);
    EXPECT_EQ((*r)->signature, "s");
  }
}

TEST(ReleaseDescriptionTest, WhatCannotBeInstalledIsAClearError) {
  const std::pair<const char*, const char*> cases[] = {
      {"{not json", "the update description is not valid JSON"},
      {"[1,2]", "the update description is not a JSON object"},
      {R"({"url":"u","signature":"s"})", "the update description's version: "},
      {R"({"version":"","url":"u","signature":"s"})", "the update description's version: empty"},
      {R"({"version":7,"url":"u","signature":"s"})", "the update description's version: "},
      {R"({"version":"1.4.0","notes":3,"url":"u","signature":"s"})", "the update description's notes: "},
      {R"({"version":"1.4.0","url":"u"})", "the update description's signature: "},
      {R"({"version":"1.4.0"})", "the update description has no download for linux-x86_64"},
      {R"({"version":"1.4.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "the update description has no download for linux-x86_64"},
      {R"({"version":"1.4.0","platforms":{"linux-x86_64":"u"}})",
       "the update description's linux-x86_64 is not an object"},
  };
  for (const auto& [body, error] : cases) {
    SCOPED_TRACE(body);
    const auto r = update::read_release_description(body, "1.3.0");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(error)) << r.error();
  }
}

TEST(ReleaseDescriptionTest, TheSignatureIsTakenAsItIsOrBase64EncodedWhole) {
  const std::string text = "untrusted comment: signature from minisign secret key\nRUQ=\ntrusted comment: t\nAA==\n";
  std::string encoded(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.find('\0'));
  EXPECT_EQ(update::minisign_signature_text(text), text);
  EXPECT_EQ(update::minisign_signature_text(encoded + "\n"), text);
  // Anything else is left for the verifier to refuse.
  EXPECT_EQ(update::minisign_signature_text("aGVsbG8="), "aGVsbG8=");
  EXPECT_EQ(update::minisign_signature_text("not base64!"), "not base64!");
}

}  // namespace
}  // namespace quorvel::test
