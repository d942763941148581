#include "http/body_reader.hpp"

#include <cctype>

#include "http/http_util.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::devserver {

bool is_wire_time(const std::string& t) {
  static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (t.size() != sizeof(kShape) - 1) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != kShape[i]) {
      return false;
    }
  }
  return util::parse_rfc3339_ms(t).has_value();
}

BodyReader::BodyReader(const Json& object, std::string prefix)
    : BodyReader(object, std::move(prefix), std::make_shared<std::optional<Error>>()) {}

BodyReader::BodyReader(const Json& object, std::string prefix,
                       std::shared_ptr<std::optional<Error>> error)
    : object_(object), prefix_(std::move(prefix)), error_(std::move(error)) {
  if (!object_.is_object()) fail(prefix_.empty() ? "body" : prefix_, "must be a JSON object");
}

std::string BodyReader::path(const char* name) const {
  return prefix_.empty() ? std::string(name) : prefix_ + "." + name;
}

void BodyReader::fail(const std::string& field, const std::string& message) {
  if (!error_->has_value()) *error_ = Error{field, message};
}

const Json* BodyReader::member(const char* name, bool required) {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(name);
  if (it == object_.end()) {
    if (required) fail(path(name), "is required");
    return nullptr;
  }
  return &*it;
}

std::string BodyReader::text(const char* name) {
  const Json* v = member(name, true);
  if (v == nullptr) return {};
  if (!v->is_string()) {
    fail(path(name), "must be a string");
    return {};
  }
  return v->get<std::string>();
}

std::string BodyReader::nonblank_text(const char* name) {
  std::string v = text(name);
  bool blank = true;
  for (char c : v) blank = blank && std::isspace(static_cast<unsigned char>(c));
  if (ok() && blank) fail(path(name), "must not be empty");
  return v;
}

std::optional<std::string> BodyReader::nullable_text(const char* name) {
  const Json* v = member(name, true);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) {
    fail(path(name), "must be a string or null");
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<std::string> BodyReader::optional_text(const char* name) {
  const Json* v = member(name, false);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) {
    fail(path(name), "must be a string when present");
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::int64_t BodyReader::integer(const char* name) {
  const Json* v = member(name, true);
  if (v == nullptr) return 0;
  if (!v->is_number_integer() || (v->is_number_unsigned() && v->get<std::uint64_t>() > INT64_MAX)) {
    fail(path(name), "must be an integer");
    return 0;
  }
  return v->get<std::int64_t>();
}

std::optional<std::int64_t> BodyReader::optional_integer(const char* name) {
  const Json* v = member(name, false);
  if (v == nullptr || v->is_null()) return std::nullopt;
  return integer(name);
}

bool BodyReader::boolean(const char* name) {
  const Json* v = member(name, true);
  if (v == nullptr) return false;
  if (!v->is_boolean()) {
    fail(path(name), "must be true or false");
    return false;
  }
  return v->get<bool>();
}

std::int64_t BodyReader::time(const char* name) {
  const std::string t = text(name);
  if (!ok()) return 0;
  if (!is_wire_time(t)) {
    fail(path(name), "must be a UTC time like 2027-01-15T08:00:00.000Z");
    return 0;
  }
  return *util::parse_rfc3339_ms(t);
}

std::optional<std::int64_t> BodyReader::nullable_time(const char* name) {
  const Json* v = member(name, true);
  if (v == nullptr || v->is_null()) return std::nullopt;
  return time(name);
}

const Json& BodyReader::array(const char* name) {
  static const Json kEmpty = Json::array();
  const Json* v = member(name, true);
  if (v == nullptr) return kEmpty;
  if (!v->is_array()) {
    fail(path(name), "must be an array");
    return kEmpty;
  }
  return *v;
}

const Json* BodyReader::optional_array(const char* name) {
  const Json* v = member(name, false);
  if (v == nullptr) return nullptr;
  if (!v->is_array()) {
    fail(path(name), "must be an array when present");
    return nullptr;
  }
  return v;
}

BodyReader BodyReader::element(const Json& value, const std::string& element_path) {
  return BodyReader(value, element_path, error_);
}

void BodyReader::send(Response& res) const {
  const Error& e = error_->value();
  send_error(res, 400, "VALIDATION_ERROR", e.field + " " + e.message + ".",
             Json{{"field", e.field}});
}

}  // namespace quorvel::devserver
