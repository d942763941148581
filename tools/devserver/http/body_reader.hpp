#pragma once
// Reads a request body member by member with the types the agent must send.
// The first mismatch is remembered and becomes a 400 "VALIDATION_ERROR"
// naming the member, so a client bug shows up as a precise answer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "util/json.hpp"

#include "http_exchange.hpp"

namespace quorvel::devserver {

class BodyReader {
 public:
  explicit BodyReader(const Json& object, std::string prefix = "");

  // Required string.
  std::string text(const char* name);
  // Required string with at least one character that is not white space.
  std::string nonblank_text(const char* name);
  // Always present, string or null.
  std::optional<std::string> nullable_text(const char* name);
  // May be left out; a string when present.
  std::optional<std::string> optional_text(const char* name);
  std::int64_t integer(const char* name);
  std::optional<std::int64_t> optional_integer(const char* name);  // absent or null
  bool boolean(const char* name);
  // Required time in the wire form "YYYY-MM-DDTHH:MM:SS.mmmZ"; unix milliseconds.
  std::int64_t time(const char* name);
  std::optional<std::int64_t> nullable_time(const char* name);
  const Json& array(const char* name);
  const Json* optional_array(const char* name);

  // A reader for an element of an array member, sharing this reader's error.
  BodyReader element(const Json& value, const std::string& path);

  void fail(const std::string& field, const std::string& message);
  bool ok() const { return !error_->has_value(); }
  // Answers 400 with the first error; call only when !ok().
  void send(Response& res) const;

 private:
  struct Error {
    std::string field;
    std::string message;
  };
  BodyReader(const Json& object, std::string prefix, std::shared_ptr<std::optional<Error>> error);
  const Json* member(const char* name, bool required);
  std::string path(const char* name) const;

  const Json& object_;
  std::string prefix_;
  std::shared_ptr<std::optional<Error>> error_;
};

// True for the exact wire form of a time: three fractional digits and "Z".
bool is_wire_time(const std::string& text);

}  // namespace quorvel::devserver
