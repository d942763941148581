#pragma once
// The identifier of this installation, made once and kept in the key-value table.
#include <string>

#include "db/local_store.hpp"

namespace quorvel::db {

inline constexpr const char* kDeviceIdKey = "device_id";

// The stored device id; a new random UUID (stored) when it is missing,
// unreadable or not a UUID. Only a failure to store the new one is an error.
StoreResult<std::string> ensure_device_id(LocalStore& store);

}  // namespace quorvel::db
