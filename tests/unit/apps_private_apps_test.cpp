// The private-application rule: which entries name applications or titles,
// and which windows they make private.
#include <gtest/gtest.h>

#include "apps/private_apps.hpp"

namespace quorvel::test {
namespace {

using Entries = std::vector<std::string>;

TEST(PrivateAppsTest, EntriesSplitIntoApplicationAndTitlePatterns) {
  const apps::PrivateAppMatcher m = apps::build_private_matcher(
      {"  KeePassXC ", "title:", "title", "TITLE:  *Online Banking* ", "", "   ", "Title:x", "ÉDITEUR"});
  EXPECT_EQ(m.app_patterns, (Entries{"keepassxc", "title", "éditeur"}));
  EXPECT_EQ(m.title_patterns, (Entries{"*online banking*", "x"}));
}

TEST(PrivateAppsTest, WhichWindowsArePrivate) {
  struct Case {
    const char* name;
    Entries entries;
    std::optional<std::string> app;
    std::optional<std::string> title;
    bool expected;
  };
  const std::string banking = "My Online Banking \u2013 Browser";
  const Case cases[] = {
      {"the entry names the program's stem", {"KeePassXC"}, "keepassxc.exe", {}, true},
      {"an entry with .exe names the stem too", {"keepassxc.exe"}, "KeePassXC", {}, true},
      {"a name is matched whole", {"KeePassXC"}, "keepassxc-cli", {}, false},
      {"a star pattern, case ignored", {"*pass*"}, "1Password", {}, true},
      {"a star pattern covers the whole name", {"pass*"}, "1Password", {}, false},
      {"a star pattern on the stem", {"*pass"}, "1Pass.exe", {}, true},
      {"a star pattern on the whole name", {"steam*"}, "steam.exe", {}, true},
      {"white space around the name", {"Signal"}, "  signal\t", {}, true},
      {"a title pattern", {"title:*online banking*"}, "Firefox", banking, true},
      {"a title pattern is matched whole", {"title:online banking"}, "Firefox", banking, false},
      {"a title pattern never names an application", {"title:*online banking*"}, "online banking", {}, false},
      {"an application pattern never matches a title", {"KeePassXC"}, "Firefox", "KeePassXC", false},
      {"title alone is dropped", {"title:"}, "title:", "title:", false},
      {"title without a colon names an application", {"title"}, "Title", {}, true},
      {"no application, no title", {"*"}, {}, {}, false},
      {"a blank application is absent", {"*"}, "   ", {}, false},
      {"non-ASCII names lower-cased", {"ÉDITEUR", "ΚΛΕΙΔΙ", "ПАРОЛЬ"}, "пароль", {}, true},
      {"non-ASCII titles lower-cased", {"title:*ÉTAT*"}, "Files", "Mon état fiscal", true},
      {"Latin Extended-B lower-cased", {"\u01cdPP"}, "\u01cepp", {}, true},
      {"a Kelvin sign is a k", {"\u212aeePass*"}, "keepassxc", {}, true},
      {"a final sigma matches the small one", {"title:*\u039b\u039f\u0393\u0391\u03a1\u0399\u0391\u03a3*"}, "Files",
       "\u03bb\u03bf\u03b3\u03b1\u03c1\u03b9\u03b1\u03c2 2026", true},
      {"stars between literal parts", {"a*b*c"}, "aXbYbZc", {}, true},
      {"a star needs the rest to follow", {"a*b*c"}, "aXbYc_", {}, false},
      {"a star matches nothing as well", {"key*pass"}, "keypass", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(apps::is_private(apps::build_private_matcher(c.entries), c.app, c.title), c.expected);
  }
}

}  // namespace
}  // namespace quorvel::test
