#include "lib/url_policy.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorvel::lib {
namespace {

struct UrlCase {
  std::string url;
  bool openable;
};

// Escaped, so the case names in test listings stay on one line.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.url); }

class UrlPolicyTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlPolicyTest, OpensOnlyWebLinks) {
  EXPECT_EQ(is_openable_url(GetParam().url), GetParam().openable) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Links, UrlPolicyTest,
    ::testing::Values(
        // The two schemes a server's link may use, in any letter case.
        UrlCase{"http://example.com", true}, UrlCase{"https://quorvel.example/settings?tab=2#x", true},
        UrlCase{"HTTPS://EXAMPLE.COM/Path", true}, UrlCase{"HtTp://127.0.0.1:8080/", true},
        UrlCase{"https://example.com/a%20b", true},
        // Everything else could start a local handler.
        UrlCase{"javascript:alert(1)", false}, UrlCase{"JAVASCRIPT://example.com/%0aalert(1)", false},
        UrlCase{"file:///etc/passwd", false}, UrlCase{"file://localhost/home", false},
        UrlCase{"mailto:someone@example.com", false}, UrlCase{"data:text/html,<b>x</b>", false},
        UrlCase{"quorvel://localhost/index.html", false}, UrlCase{"steam://run/570", false},
        UrlCase{"ftp://example.com/file", false}, UrlCase{"httpx://example.com", false},
        UrlCase{"https+evil://example.com", false},
        // Web schemes without a host, or not URLs at all.
        UrlCase{"http:", false}, UrlCase{"https:///path-only", false}, UrlCase{"http:example.com", false},
        UrlCase{"//example.com/no-scheme", false}, UrlCase{"example.com", false}, UrlCase{"not a url", false},
        UrlCase{"", false},
        // Raw white space and control bytes make a link malformed.
        UrlCase{"https://exa mple.com", false}, UrlCase{" https://example.com", false},
        UrlCase{"https://example.com/\n", false}, UrlCase{"https://example.com/\x7f", false},
        UrlCase{std::string("https://example.com\0file:///etc", 31), false}));

}  // namespace
}  // namespace quorvel::lib
