// Lower-casing by Unicode's full mappings, on which private apps, browser
// names and sites rest.
#include <gtest/gtest.h>

#include <string>

#include "apps/lower_case.hpp"

namespace quorvel::test {
namespace {

TEST(LowerCaseTest, FollowsUnicodesFullMappings) {
  struct Case {
    const char* name;
    std::string text;
    std::string lowered;
  };
  const Case cases[] = {
      {"ASCII, longer than one word", "Docs.Example.COM - Mozilla FIREFOX", "docs.example.com - mozilla firefox"},
      {"Latin-1 and Latin Extended-A", "\u00c9DITEUR \u0152UVRE", "\u00e9diteur \u0153uvre"},
      {"Latin Extended-B", "\u01cdPP \u01c4 \u0187", "\u01cepp \u01c6 \u0188"},
      {"Greek, with a final sigma at a word's end", "\u039f\u0394\u039f\u03a3 \u03a3\u0391",
       "\u03bf\u03b4\u03bf\u03c2 \u03c3\u03b1"},
      {"Kelvin and Ohm signs", "\u212a \u2126", "k \u03c9"},
      {"a capital I with a dot keeps its dot", "G\u0130THUB", "gi\u0307thub"},
      {"capital sharp s", "STRA\u1e9eE", "stra\u00dfe"},
      {"Cyrillic and Armenian", "\u041f\u0410\u0420\u041e\u041b\u042c \u0531\u0532", "\u043f\u0430\u0440\u043e\u043b\u044c \u0561\u0562"},
      {"Deseret, outside the basic plane", "\U00010400\U00010401", "\U00010428\U00010429"},
      {"full-width Latin", "\uff21\uff22", "\uff41\uff42"},
      {"scripts without case kept", "\u6771\u4eac ABC", "\u6771\u4eac abc"},
      {"bytes that are not UTF-8 kept as they are", "A\xff\xc3(B\xc3\x84", "a\xff\xc3(b\xc3\xa4"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(apps::lower_case(c.text), c.lowered);
    EXPECT_EQ(apps::lower_case(c.lowered), c.lowered) << "lower-casing twice changes nothing more";
  }
}

}  // namespace
}  // namespace quorvel::test
