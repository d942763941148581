#pragma once
// Typed reads of JSON members for the records the server sends and the agent
// stores. The error texts name the member, as a parser's message would.
#include <cstdint>
#include <optional>
#include <string>

#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::util::fields {

using Error = std::string;

// Present and a string.
Result<std::string, Error> required_string(const Json& object, const char* name);
// Missing or null reads as nothing; anything but a string fails.
Result<std::optional<std::string>, Error> optional_string(const Json& object, const char* name);
Result<bool, Error> required_bool(const Json& object, const char* name);
// A whole number that fits 64 signed bits; missing or null reads as nothing.
Result<std::optional<std::int64_t>, Error> optional_int64(const Json& object, const char* name);
Result<std::int64_t, Error> required_int64(const Json& object, const char* name);

// "invalid type: string, expected a boolean"
Error invalid_type(const Json& value, const char* expected);

}  // namespace quorvel::util::fields
