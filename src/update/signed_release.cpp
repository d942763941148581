#include "update/signed_release.hpp"

#include "engine/policy/agent_version.hpp"
#include "update/release_description.hpp"

namespace quorvel::update {

std::optional<std::string_view> trusted_comment_field(std::string_view comment, std::string_view key) {
  while (true) {
    const std::size_t tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    if (field.size() > key.size() && field.starts_with(key) && field[key.size()] == ':') {
      return field.substr(key.size() + 1);
    }
    if (tab == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(tab + 1);
  }
}

Status<std::string> check_signed_release(std::string_view trusted_comment, std::string_view offered_version,
                                         std::string_view running_version) {
  const auto version = trusted_comment_field(trusted_comment, "version");
  const auto platform = trusted_comment_field(trusted_comment, "platform");
  if (!version || version->empty() || !platform) {
    return Err{std::string("the update's signed comment does not name its version and platform")};
  }
  if (*platform != kUpdatePlatform) {
    return Err{"the update is signed for " + std::string(*platform) + ", not for " + kUpdatePlatform};
  }
  if (*version != offered_version) {
    return Err{"the update is signed as version " + std::string(*version) + ", but the server offered " +
               std::string(offered_version)};
  }
  if (engine::parse_agent_version(*version) <= engine::parse_agent_version(running_version)) {
    return Err{"the update's version " + std::string(*version) + " is not newer than this agent's " +
               std::string(running_version)};
  }
  return ok_unit;
}

}  // namespace quorvel::update
