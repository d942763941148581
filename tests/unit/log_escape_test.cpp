// Every record is one line, whatever its values carry.
#include <gtest/gtest.h>

#include "store/store_test_support.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

TEST(LogEscape, ControlCharactersInValuesAreWrittenOut) {
  struct Case {
    const char* value;
    const char* logged;
  };
  const Case cases[] = {
      {"two\nlines", "two\\nlines"},
      {"crlf\r\nthen", "crlf\\r\\nthen"},
      {"tab\there", "tab\\there"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"nul\x01 del\x7f", "nul\\x01 del\\x7f"},
      {"next line\xc2\x85here", "next line\\u0085here"},
      {"line\xe2\x80\xa8para\xe2\x80\xa9", "line\\u2028para\\u2029"},
      // Printable text of any script stays as it is, a lone lead byte too.
      {"Ünïcödé — ok \xe2\x82\xac \xc2", "Ünïcödé — ok \xe2\x82\xac \xc2"},
  };
  for (const Case& c : cases) {
    LogCapture log(quorvel::log::engine());
    quorvel::log::warn(quorvel::log::engine(), "server said: {}", c.value);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << c.logged;
    EXPECT_EQ(lines[0], std::string("warning quorvel_desktop_lib::engine: server said: ") + c.logged);
  }
}

}  // namespace
}  // namespace quorvel::test
