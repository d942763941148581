#include "update/release_description.hpp"

#include "engine/policy/agent_version.hpp"
#include "util/bounded_json.hpp"
#include "util/json_fields.hpp"
#include "util/version.hpp"

namespace quorvel::update {
namespace {

namespace fields = util::fields;

// "the update description" and the rest: every complaint names what it read.
// Kept out of line: inlined, GCC 12 takes the moved text for a short one and
// warns of a copy out of bounds (-Warray-bounds).
template <typename... Parts>
[[gnu::noinline]] std::string complaint(const Parts&... parts) {
  std::string text = "the update description";
  (text.append(std::string_view(parts)), ...);
  return text;
}

Result<std::string, std::string> described(const Json& object, const char* name) {
  auto value = fields::optional_string(object, name);
  if (!value) return Err{complaint("'s ", name, ": ", value.error())};
  return value->value_or("");
}

Result<UpdateRelease, std::string> read_release(const Json& j) {
  if (!j.is_object()) return Err{complaint(" is not a JSON object")};
  UpdateRelease r;
  auto version = fields::required_string(j, "version");
  if (!version || version->empty()) {
    return Err{complaint("'s version: ", version ? std::string("empty") : version.error())};
  }
  r.version = std::move(version).value();
  auto notes = described(j, "notes");
  if (!notes) return Err{notes.error()};
  auto pub_date = described(j, "pub_date");
  if (!pub_date) return Err{pub_date.error()};
  r.notes = std::move(notes).value();
  r.pub_date = std::move(pub_date).value();

  // A single download, or one per platform.
  const Json* download = &j;
  if (!j.contains("url")) {
    const auto platforms = j.find("platforms");
    if (platforms == j.end() || !platforms->is_object() || !platforms->contains(kUpdatePlatform)) {
      return Err{complaint(" has no download for ", kUpdatePlatform)};
    }
    download = &(*platforms)[kUpdatePlatform];
    if (!download->is_object()) return Err{complaint("'s ", kUpdatePlatform, " is not an object")};
  }
  auto url = fields::required_string(*download, "url");
  if (!url) return Err{complaint("'s url: ", url.error())};
  auto signature = fields::required_string(*download, "signature");
  if (!signature) return Err{complaint("'s signature: ", signature.error())};
  r.url = std::move(url).value();
  r.signature = std::move(signature).value();
  return r;
}

}  // namespace

std::string update_endpoint(std::string_view api_base) {
  return std::string(api_base) + "/api/v1/agent/updates/linux/x86_64/" + kAgentVersion;
}

Result<std::optional<UpdateRelease>, std::string> read_release_description(std::string_view body,
                                                                            std::string_view current) {
  auto parsed = util::parse_bounded_json(body);
  if (!parsed) return Err{complaint(" is not valid JSON: ", parsed.error())};
  auto release = read_release(*parsed);
  if (!release) return Err{std::move(release).error()};
  if (engine::parse_agent_version(release->version) <= engine::parse_agent_version(current)) {
    return std::optional<UpdateRelease>();
  }
  return std::optional<UpdateRelease>(std::move(release).value());
}

}  // namespace quorvel::update
