#include "engine/snapshot_text.hpp"

#include "util/uuid.hpp"

namespace quorvel::engine {

namespace {
constexpr const char* kSection = "lastScreenshot";
}  // namespace

SnapshotText::SnapshotText() : placeholder_("quorvel-splice-" + util::new_uuid_v4()) {}

std::string SnapshotText::dump(Json snapshot) {
  auto it = snapshot.find(kSection);
  if (it == snapshot.end() || it->is_null()) return snapshot.dump();
  if (*it != cached_section_) {
    cached_text_ = it->dump();
    cached_section_ = std::move(*it);
  }
  *it = placeholder_;
  std::string text = snapshot.dump();
  const std::string quoted = "\"" + placeholder_ + "\"";
  const auto at = text.find(quoted);
  if (at == std::string::npos) return text;  // cannot happen: the placeholder was just written
  text.replace(at, quoted.size(), cached_text_);
  return text;
}

}  // namespace quorvel::engine
