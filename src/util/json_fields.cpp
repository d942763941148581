#include "util/json_fields.hpp"

#include <limits>

namespace quorvel::util::fields {
namespace {

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

Error missing(const char* name) { return std::string("missing field `") + name + "`"; }
Error wrong(const char* name, const Json& v, const char* expected) {
  return std::string(name) + ": " + invalid_type(v, expected);
}

std::optional<std::int64_t> as_int64(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

Error invalid_type(const Json& value, const char* expected) {
  return std::string("invalid type: ") + value.type_name() + ", expected " + expected;
}

Result<std::string, Error> required_string(const Json& object, const char* name) {
  const Json* v = member(object, name);
  if (!v) return Err{missing(name)};
  if (!v->is_string()) return Err{wrong(name, *v, "a string")};
  return v->get<std::string>();
}

Result<std::optional<std::string>, Error> optional_string(const Json& object, const char* name) {
  const Json* v = member(object, name);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return Err{wrong(name, *v, "a string")};
  return std::optional<std::string>{v->get<std::string>()};
}

Result<bool, Error> required_bool(const Json& object, const char* name) {
  const Json* v = member(object, name);
  if (!v) return Err{missing(name)};
  if (!v->is_boolean()) return Err{wrong(name, *v, "a boolean")};
  return v->get<bool>();
}

Result<std::optional<std::int64_t>, Error> optional_int64(const Json& object, const char* name) {
  const Json* v = member(object, name);
  if (!v || v->is_null()) return std::optional<std::int64_t>{};
  const auto n = as_int64(*v);
  if (!n) {
    if (v->is_number_integer()) return Err{std::string(name) + ": integer out of range for a 64-bit integer"};
    return Err{wrong(name, *v, "a 64-bit integer")};
  }
  return std::optional<std::int64_t>{*n};
}

Result<std::int64_t, Error> required_int64(const Json& object, const char* name) {
  const Json* v = member(object, name);
  if (!v) return Err{missing(name)};
  if (v->is_null()) return Err{wrong(name, *v, "a 64-bit integer")};
  auto n = optional_int64(object, name);
  if (!n) return Err{n.error()};
  return **n;
}

}  // namespace quorvel::util::fields
