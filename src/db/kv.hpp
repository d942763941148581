#pragma once
// The key-value table: session, cached policy, device id and other settings.
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace quorvel::db {

// nullopt when the key was never written (an empty value is a value).
StoreResult<std::optional<std::string>> kv_get(Connection& conn, std::string_view key);
StoreResult<Unit> kv_set(Connection& conn, std::string_view key, std::string_view value);
// A missing key is no error.
StoreResult<Unit> kv_delete(Connection& conn, std::string_view key);

}  // namespace quorvel::db
