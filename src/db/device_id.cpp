#include "db/device_id.hpp"

#include "util/uuid.hpp"

namespace quorvel::db {

namespace {

// Identifiers are lower-case on the wire; an id once written in upper case
// (by hand, or by an older build) is still the same id.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

StoreResult<std::string> ensure_device_id(LocalStore& store) {
  auto stored = store.kv_get(kDeviceIdKey);
  // The server knows this computer by its id: a read that failed says nothing
  // about whether there is one, so it is an error, never a reason for a new id.
  if (!stored) return Err{std::move(stored).error()};
  if (*stored && util::is_uuid(**stored)) {
    std::string id = lower_ascii(**stored);
    if (id != **stored) {
      if (auto r = store.kv_set(kDeviceIdKey, id); !r) return Err{std::move(r).error()};
    }
    return id;
  }
  std::string id = util::new_uuid_v4();
  if (auto r = store.kv_set(kDeviceIdKey, id); !r) return Err{std::move(r).error()};
  return id;
}

}  // namespace quorvel::db
