#include "engine/snapshot_text.hpp"

#include "util/uuid.hpp"

namespace quorvel::engine {

namespace {
constexpr const char* kSection = "lastScreenshot";

// One server text with bad bytes must not silence every tick after it.
std::string text_of(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

SnapshotText::SnapshotText() : placeholder_("quorvel-splice-" + util::new_uuid_v4()) {}

std::string SnapshotText::dump(Json snapshot) {
  auto it = snapshot.find(kSection);
  if (it == snapshot.end() || it->is_null()) return text_of(snapshot);
  if (*it != cached_section_) {
    cached_text_ = text_of(*it);
    cached_section_ = std::move(*it);
  }
  *it = placeholder_;
  std::string text = text_of(snapshot);
  const std::string quoted = "\"" + placeholder_ + "\"";
  const auto at = text.find(quoted);
  if (at == std::string::npos) return text;  // cannot happen: the placeholder was just written
  text.replace(at, quoted.size(), cached_text_);
  return text;
}

}  // namespace quorvel::engine
