// Any text as a page address: no crash, and the two details agree with each
// other, with ASCII case and with the length and encoding limits.
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "sites/site_address.hpp"

using quorvel::fuzz::require;
using quorvel::sites::SiteDetail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto domain = quorvel::sites::normalize_site(text, SiteDetail::Domain);
  const auto full = quorvel::sites::normalize_site(text, SiteDetail::FullUrl);
  require(domain.has_value() == full.has_value(), "a host is found with either detail or with neither");
  if (!domain) return 0;

  require(!domain->empty(), "a site is never empty");
  require(full->starts_with(*domain), "the full address begins with the host");
  for (const auto& site : {*domain, *full}) {
    require(quorvel::fuzz::char_count(site) <= 256, "at most 256 characters");
    require(!quorvel::fuzz::valid_utf8(text) || quorvel::fuzz::valid_utf8(site), "valid UTF-8 stays valid");
    require(site == "Browser page" || site.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
            "lower-cased");
  }
  if (*domain != "Browser page") {
    require(domain->find_first_of("/?#@ \t\n") == std::string::npos, "a host holds no path, credentials or spaces");
  }

  const std::string upper = quorvel::fuzz::ascii_upper(text);
  require(quorvel::sites::normalize_site(upper, SiteDetail::Domain) == domain, "ASCII case does not matter (host)");
  require(quorvel::sites::normalize_site(upper, SiteDetail::FullUrl) == full, "ASCII case does not matter (path)");
  return 0;
}
