// Page addresses and host names as recorded sites, with the host only and
// with the path.
#include <gtest/gtest.h>

#include "sites/site_address.hpp"

namespace quorvel::test {
namespace {

using Site = std::optional<std::string>;
using sites::SiteDetail;

TEST(SiteAddressTest, AddressesAsSitesWithEachDetail) {
  struct Case {
    const char* name;
    std::string text;
    Site domain;
    Site full_url;
  };
  const Case cases[] = {
      {"scheme, www, path, query and fragment", "https://www.Example.com/Docs/Page/?q=1#top", "example.com",
       "example.com/docs/page"},
      {"credentials and port", "http://ann:pw@host.example.com:8080/a", "host.example.com", "host.example.com/a"},
      {"the last @ ends the credentials", "http://a@b@host.example.com/", "host.example.com", "host.example.com"},
      {"a host with a port, no scheme", "example.com:8080/x", "example.com", "example.com/x"},
      {"localhost with a port", "localhost:3000/app", "localhost", "localhost/app"},
      {"a scheme of letters, digits and signs", "git+ssh.v-2://code.example.com/r", "code.example.com",
       "code.example.com/r"},
      {"scheme-relative", "//cdn.example.net/lib.js", "cdn.example.net", "cdn.example.net/lib.js"},
      {"a query right after the host", "https://example.com?x=1", "example.com", "example.com"},
      {"only slashes for a path", "https://example.com///", "example.com", "example.com"},
      {"trailing dots of the host", "example.com..", "example.com", "example.com"},
      {"white space around", "  example.com \t", "example.com", "example.com"},
      {"underscores", "under_score.example.com", "under_score.example.com", "under_score.example.com"},
      {"an IDN lower-cased", "https://B\u00dcCHER.example/Seite", "b\u00fccher.example", "b\u00fccher.example/seite"},
      {"punycode", "xn--bcher-kva.example", "xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"a bracketed IPv6 host with a port", "[2001:db8::1]:443/x", "[2001:db8::1]", "[2001:db8::1]/x"},
      {"a bracketed IPv6 host after a scheme", "https://[::1]/", "[::1]", "[::1]"},
      {"IPv6 with an IPv4 tail", "[::ffff:10.0.0.1]", "[::ffff:10.0.0.1]", "[::ffff:10.0.0.1]"},
      {"a browser page", "about:blank", "Browser page", "Browser page"},
      {"an extension's page", "chrome-extension://abcdef/popup.html", "Browser page", "Browser page"},
      {"a local file, capitals", "FILE:///home/ann/a.html", "Browser page", "Browser page"},
      {"view-source of a site", "view-source:https://example.com", "Browser page", "Browser page"},
      {"an address without a host", "mailto:ann@example.com", std::nullopt, std::nullopt},
      {"a port that is not digits", "https://example.com:abc/", std::nullopt, std::nullopt},
      {"a name followed by a colon and a letter", "example.com:x", std::nullopt, std::nullopt},
      {"a single label", "intranet", std::nullopt, std::nullopt},
      {"www. leaves a single label", "www.com", std::nullopt, std::nullopt},
      {"an empty label", "example..com", std::nullopt, std::nullopt},
      {"a label beginning with a hyphen", "-bad.example.com", std::nullopt, std::nullopt},
      {"a sign not allowed in hosts", "ex!ample.com", std::nullopt, std::nullopt},
      {"white space inside", "exa mple.com", std::nullopt, std::nullopt},
      {"non-ASCII white space inside", "exa\u00a0mple.com", std::nullopt, std::nullopt},
      {"an IPv6 host that is not one", "[zz::1]", std::nullopt, std::nullopt},
      {"an IPv6 host followed by more", "[::1]x", std::nullopt, std::nullopt},
      {"an IPv6 host never closed", "[::1", std::nullopt, std::nullopt},
      {"an IPv6 host cut short by a NUL", std::string("[2001::1\0 | x y]:443/x", 22), std::nullopt, std::nullopt},
      {"blank", "   ", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sites::normalize_site(c.text, SiteDetail::Domain), c.domain);
    EXPECT_EQ(sites::normalize_site(c.text, SiteDetail::FullUrl), c.full_url);
  }
}

TEST(SiteAddressTest, EveryBrowserInternalPrefixIsABrowserPage) {
  for (const char* prefix :
       {"about:", "chrome:", "chrome-extension:", "chrome-search:", "chrome-untrusted:", "edge:", "extension:",
        "brave:", "opera:", "vivaldi:", "arc:", "moz-extension:", "file:", "view-source:", "devtools:", "data:",
        "blob:", "javascript:", "safari-resource:", "favorites:"}) {
    SCOPED_TRACE(prefix);
    std::string address = prefix;
    address += "//settings/x";
    EXPECT_EQ(sites::normalize_site(address, SiteDetail::Domain), "Browser page");
  }
}

TEST(SiteAddressTest, ASiteKeepsItsFirst256Characters) {
  std::string host(300, 'a');
  host += ".example.com";
  const Site site = sites::normalize_site(host, SiteDetail::Domain);
  ASSERT_TRUE(site);
  EXPECT_EQ(*site, std::string(256, 'a'));
  // Characters, not bytes.
  std::string idn;
  for (int i = 0; i < 300; ++i) idn += "\u00e9";
  idn += ".example";
  const Site wide = sites::normalize_site(idn, SiteDetail::Domain);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->size(), 512u);
}

TEST(SiteAddressTest, OnlyFullUrlKeepsThePath) {
  EXPECT_EQ(sites::site_detail_of("FULL_URL"), SiteDetail::FullUrl);
  EXPECT_EQ(sites::site_detail_of("DOMAIN"), SiteDetail::Domain);
  EXPECT_EQ(sites::site_detail_of(""), SiteDetail::Domain);
}

}  // namespace
}  // namespace quorvel::test
