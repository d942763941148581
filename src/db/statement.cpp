#include "db/statement.hpp"

#include <sqlite3.h>

#include <utility>

namespace quorvel::db {

Statement::Statement(sqlite3* db, sqlite3_stmt* stmt, bool* in_use)
    : db_(db), stmt_(stmt), in_use_(in_use) {}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    in_use_ = std::exchange(other.in_use_, nullptr);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (stmt_ == nullptr) return;
  if (in_use_ != nullptr) {
    // Cached: keep it compiled, but let go of its read lock and bindings.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  in_use_ = nullptr;
}

StoreError Statement::error() const { return StoreError{sqlite3_errmsg(db_)}; }

StoreResult<Unit> Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return Err{error()};
  return ok_unit;
}

StoreResult<Unit> Statement::bind_int64(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return Err{error()};
  return ok_unit;
}

StoreResult<Unit> Statement::bind_double(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) return Err{error()};
  return ok_unit;
}

StoreResult<Unit> Statement::bind_text(int index, std::string_view value) {
  if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    return Err{error()};
  }
  return ok_unit;
}

StoreResult<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Err{error()};
}

StoreResult<Unit> Statement::run() {
  for (;;) {
    auto more = step();
    if (!more) return Err{std::move(more).error()};
    if (!*more) return ok_unit;
  }
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

bool Statement::null_at(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::int64_t Statement::int64_at(int col) const { return sqlite3_column_int64(stmt_, col); }

std::optional<std::string> Statement::text_at(int col) const {
  if (null_at(col)) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  const int size = sqlite3_column_bytes(stmt_, col);
  return std::string(text == nullptr ? "" : text, static_cast<std::size_t>(size));
}

Value Statement::value_at(int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt_, col);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, col);
    case SQLITE_NULL:
      return std::monostate{};
    default:
      return *text_at(col);
  }
}

Row Statement::row() const {
  Row row;
  const int n = column_count();
  row.values.reserve(static_cast<std::size_t>(n));
  for (int col = 0; col < n; ++col) row.values.push_back(value_at(col));
  return row;
}

}  // namespace quorvel::db
