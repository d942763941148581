#pragma once
// What the signature vouches for beyond the file's bytes. The server's own
// version and platform are not signed, so the release is taken as what its
// signed trusted comment says it is: tab-separated "key:value" fields, as
// minisign writes its default comment, for example
// "timestamp:1800000000<TAB>file:quorvel-1.4.0.AppImage<TAB>version:1.4.0<TAB>platform:linux-x86_64".
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvel::update {

// The value of `key` in a trusted comment; nullopt when it has no such field.
std::optional<std::string_view> trusted_comment_field(std::string_view comment, std::string_view key);

// Refuses, with the reason, a release whose signed version is not the offered
// one or not newer than `running_version`, or that is signed for another platform.
Status<std::string> check_signed_release(std::string_view trusted_comment, std::string_view offered_version,
                                         std::string_view running_version);

}  // namespace quorvel::update
