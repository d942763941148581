// A window's raw X11 properties, as any client may set them, to the title and
// application name that are recorded, and that name as the browser list
// compares it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/lower_case.hpp"
#include "fuzz_check.hpp"
#include "host/window_names.hpp"
#include "sites/browsers.hpp"
#include "sites/text_chars.hpp"

namespace {

using namespace quorvel;
using fuzz::require;

std::optional<std::string> maybe_property(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return std::nullopt;
  return in.ConsumeRandomLengthString(4096);
}

std::optional<host::TitleProperty> maybe_title(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return std::nullopt;
  const bool latin1 = in.ConsumeBool();
  return host::TitleProperty(in.ConsumeRandomLengthString(4096),
                             latin1 ? host::TextEncoding::Latin1 : host::TextEncoding::Utf8);
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  for (unsigned char c : text) util::append_utf8(c, out);
  return out;
}

bool only_plain_spaces(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view ch = sites::char_at(text, i);
    if (ch != " " && sites::is_white_space_char(ch)) return false;
    i += ch.size();
  }
  return true;
}

void check_recorded_text(const std::optional<std::string>& text, std::size_t max_chars) {
  if (!text) return;
  require(!util::trim_unicode(*text).empty(), "an empty text is none");
  require(!fuzz::starts_with_white_space(*text), "trimmed at the start");
  require(fuzz::valid_utf8(*text), "valid UTF-8");
  require(fuzz::char_count(*text) <= max_chars, "cut to its length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto net_wm_name = maybe_title(in);
  const auto wm_name = maybe_title(in);
  const auto wm_class = maybe_property(in);

  const host::X11Foreground front = host::window_names(net_wm_name, wm_name, wm_class);
  check_recorded_text(front.title, 1024);
  check_recorded_text(front.app, 256);
  const auto as_utf8 = [](const std::optional<host::TitleProperty>& p) -> std::optional<std::string> {
    if (!p) return std::nullopt;
    return p->encoding == host::TextEncoding::Latin1 ? latin1_to_utf8(p->bytes) : util::to_valid_utf8(p->bytes);
  };
  // The title as UTF-8 before trimming and cutting: the first name that holds
  // more than white space.
  std::optional<std::string> source = as_utf8(net_wm_name);
  if (!source || util::trim_unicode(*source).empty()) source = as_utf8(wm_name);
  require(front.title.has_value() == (source && !util::trim_unicode(*source).empty()),
          "a title exactly when a name holds more than white space");
  require(!front.title || source->find(*front.title) != std::string::npos, "the title is a piece of the name");
  if (!front.app) return 0;
  require(wm_class && wm_class->find(*front.app) != std::string::npos, "the name comes from the class");
  require(front.app->find('\0') == std::string::npos, "one piece of the class");

  const std::string name = sites::normalized_app_name(*front.app);
  require(util::trim_unicode(name) == name, "a normalised name is trimmed");
  require(name.find("  ") == std::string::npos, "white space runs are single spaces");
  require(apps::lower_case(name) == name, "a normalised name is lower-cased");
  require(sites::normalized_app_name(fuzz::ascii_upper(*front.app)) == name, "ASCII case does not matter");
  require(only_plain_spaces(name), "white space of any kind becomes a plain space");
  return 0;
}
