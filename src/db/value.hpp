#pragma once
// One SQL value as read from a row or bound to a parameter.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvel::db {

// monostate is SQL NULL; blobs are read as strings.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// A fully read result row. Accessors are lenient: a NULL or text column read
// as an integer yields 0, like sqlite3_column_int64 would.
struct Row {
  std::vector<Value> values;

  std::size_t size() const { return values.size(); }
  bool null_at(std::size_t col) const;
  std::int64_t int64_at(std::size_t col) const;
  std::optional<std::int64_t> optional_int64_at(std::size_t col) const;
  std::optional<std::string> text_at(std::size_t col) const;
};

}  // namespace quorvel::db
