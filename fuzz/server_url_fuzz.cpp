// The server address a user types, as sign-in checks it and the client keeps
// it, and the rule for links handed to the system browser: a normalised
// address normalises to itself and is what the client addresses; a link the
// browser gets is a plain http or https one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/api_client.hpp"
#include "engine/account/server_url.hpp"
#include "fuzz_check.hpp"
#include "lib/url_policy.hpp"

namespace {

using namespace quorvel;
using fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view typed(reinterpret_cast<const char*>(data), size);

  const auto checked = engine::check_server_url(typed);
  if (checked) {
    const std::string& base = *checked;
    require(base.starts_with("http://") || base.starts_with("https://"), "an address starts with its scheme");
    require(!base.ends_with("/"), "no trailing slash");
    require(util::trim_unicode(base) == base, "no surrounding white space");
    const auto again = engine::check_server_url(base);
    require(again && *again == base, "a normalised address normalises to itself");
    require(api::ApiClient(typed, std::nullopt).base_url() == base, "the client addresses the checked address");
  } else {
    require(checked.error().code == "BAD_URL", "a refused address is BAD_URL");
  }

  if (lib::is_openable_url(typed)) {
    for (const char c : typed) {
      const auto byte = static_cast<unsigned char>(c);
      require(byte > 0x20 && byte != 0x7f, "no space or control byte in a link opened");
    }
    const std::string scheme = util::ascii_lower(typed.substr(0, typed.find(':')));
    require(scheme == "http" || scheme == "https", "only http and https links are opened");
  }
  return 0;
}
