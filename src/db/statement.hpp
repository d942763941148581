#pragma once
// A prepared statement with positional parameters (?1, ?2 ...). Owned
// statements are finalised on drop; statements borrowed from the connection's
// cache are reset and unbound instead, ready for the next user.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/store_error.hpp"
#include "db/value.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel::db {

namespace detail {
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
inline constexpr bool always_false = false;
}  // namespace detail

class Statement {
 public:
  // `in_use` is the cache slot's busy flag, cleared when this handle lets go.
  Statement(sqlite3* db, sqlite3_stmt* stmt, bool* in_use);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  StoreResult<Unit> bind_null(int index);
  StoreResult<Unit> bind_int64(int index, std::int64_t value);
  StoreResult<Unit> bind_double(int index, double value);
  StoreResult<Unit> bind_text(int index, std::string_view value);

  // Binds one value of any supported type: integers (bool as 0/1), floating
  // point, text, nullptr/nullopt, std::optional of those, or a Value.
  template <typename T>
  StoreResult<Unit> bind(int index, const T& value);

  // Binds the arguments to ?1, ?2 ... in order.
  template <typename... P>
  StoreResult<Unit> bind_all(const P&... params) {
    StoreResult<Unit> status = ok_unit;
    [[maybe_unused]] int index = 0;
    // Stops at the first failure: later binds are skipped by the short-circuit.
    ((status.ok() ? (void)(status = bind(++index, params)) : (void)0), ...);
    return status;
  }

  // true: a row is ready; false: the statement is done.
  StoreResult<bool> step();
  // Steps to completion, ignoring any rows.
  StoreResult<Unit> run();

  int column_count() const;
  bool null_at(int col) const;
  std::int64_t int64_at(int col) const;
  std::optional<std::string> text_at(int col) const;
  Value value_at(int col) const;
  Row row() const;

 private:
  void release();
  StoreError error() const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool* in_use_ = nullptr;
};

template <typename T>
StoreResult<Unit> Statement::bind(int index, const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t> ||
                std::is_same_v<T, std::monostate>) {
    return bind_null(index);
  } else if constexpr (std::is_same_v<T, bool>) {
    return bind_int64(index, value ? 1 : 0);
  } else if constexpr (std::is_integral_v<T>) {
    return bind_int64(index, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return bind_double(index, static_cast<double>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return bind_text(index, std::string_view(value));
  } else if constexpr (detail::is_optional<T>::value) {
    if (!value) return bind_null(index);
    return bind(index, *value);
  } else if constexpr (std::is_same_v<T, Value>) {
    return std::visit([&](const auto& v) { return bind(index, v); }, value);
  } else {
    static_assert(detail::always_false<T>, "unsupported SQL parameter type");
  }
}

}  // namespace quorvel::db
