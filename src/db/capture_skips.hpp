#pragma once
// Screenshots withheld from an interval, counted by reason, so the server
// can tell a shot held back on purpose from one that was never taken.
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "util/json.hpp"

namespace quorvel::db {

inline constexpr const char* kSkipPrivateApp = "PRIVATE_APP";
inline constexpr const char* kSkipStorageGuard = "STORAGE_GUARD";
// Written by earlier agents; still read, never written.
inline constexpr const char* kSkipBreak = "BREAK";

// The stored array as the server takes it: only elements with a known reason
// and a count (capped at 1000), the first per reason; empty when the text is
// missing, unreadable or not an array.
Json readable_capture_skips(const std::optional<std::string>& stored);

// The stored array with one more skip for `reason` (each count stops at
// 1000); a missing or unreadable array counts as empty.
std::string add_capture_skip(const std::optional<std::string>& stored, std::string_view reason);

// Adds one skip to an interval not yet accepted by the server, in one
// transaction; an unknown or accepted interval is left alone.
StoreResult<Unit> record_capture_skip(Connection& conn, const std::string& interval_id, std::string_view reason);

}  // namespace quorvel::db
