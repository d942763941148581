#include "db/device_id.hpp"

#include "util/uuid.hpp"

namespace quorvel::db {

StoreResult<std::string> ensure_device_id(LocalStore& store) {
  auto stored = store.kv_get(kDeviceIdKey);
  // The server knows this computer by its id: a read that failed says nothing
  // about whether there is one, so it is an error, never a reason for a new id.
  if (!stored) return Err{std::move(stored).error()};
  if (*stored && util::is_uuid(**stored)) return std::move(**stored);
  std::string id = util::new_uuid_v4();
  if (auto r = store.kv_set(kDeviceIdKey, id); !r) return Err{std::move(r).error()};
  return id;
}

}  // namespace quorvel::db
