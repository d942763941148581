#pragma once
// The single SQLite connection of the local queue. Only ever used by one
// thread at a time: LocalStore hands it out under the store lock, and opening
// and migrating run before the store is shared.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/statement.hpp"
#include "db/store_error.hpp"
#include "db/value.hpp"

struct sqlite3;

namespace quorvel::db {

// SQL text plus whether its compiled form should be kept for reuse. Caching
// pays for statements that run often (figures, key-value reads); SQL built at
// run time should stay uncached so the cache cannot grow without bound.
struct SqlText {
  SqlText(const char* sql) : text(sql) {}
  SqlText(std::string_view sql) : text(sql) {}
  SqlText(const std::string& sql) : text(sql) {}
  SqlText(std::string_view sql, bool keep) : text(sql), cached(keep) {}

  std::string_view text;
  bool cached = false;
};

inline SqlText cached(std::string_view sql) { return SqlText(sql, true); }

// Called with the text of every statement as it starts running.
using StatementTrace = std::function<void(std::string_view sql)>;

class Connection {
 public:
  // Opens read-write, creating the file when missing.
  static StoreResult<Connection> open(const std::filesystem::path& file);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one or more statements without parameters.
  StoreResult<Unit> exec(std::string_view sql);

  StoreResult<Statement> prepare(SqlText sql);

  // Runs one statement with ?1, ?2 ... bound to `params`; yields the rows it changed.
  template <typename... P>
  StoreResult<int> execute(SqlText sql, const P&... params) {
    auto stmt = prepare_bound(sql, params...);
    if (!stmt) return Err{std::move(stmt).error()};
    auto done = stmt->run();
    if (!done) return Err{std::move(done).error()};
    return changes();
  }

  // Every row of one statement.
  template <typename... P>
  StoreResult<std::vector<Row>> query(SqlText sql, const P&... params) {
    auto stmt = prepare_bound(sql, params...);
    if (!stmt) return Err{std::move(stmt).error()};
    std::vector<Row> rows;
    for (;;) {
      auto more = stmt->step();
      if (!more) return Err{std::move(more).error()};
      if (!*more) return rows;
      rows.push_back(stmt->row());
    }
  }

  // The first row of one statement, or nullopt when there is none.
  template <typename... P>
  StoreResult<std::optional<Row>> query_row(SqlText sql, const P&... params) {
    auto stmt = prepare_bound(sql, params...);
    if (!stmt) return Err{std::move(stmt).error()};
    auto more = stmt->step();
    if (!more) return Err{std::move(more).error()};
    if (!*more) return std::optional<Row>{};
    return std::optional<Row>{stmt->row()};
  }

  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  int changes() const;
  // False while a transaction is open.
  bool autocommit() const;
  StoreError last_error() const;
  void set_trace(StatementTrace trace);

  sqlite3* handle() const { return db_; }

 private:
  struct CacheSlot;
  explicit Connection(sqlite3* db);

  template <typename... P>
  StoreResult<Statement> prepare_bound(SqlText sql, const P&... params) {
    auto stmt = prepare(sql);
    if (!stmt) return stmt;
    auto bound = stmt->bind_all(params...);
    if (!bound) return Err{std::move(bound).error()};
    return stmt;
  }
  void close();

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<CacheSlot>> cache_;
  // Boxed so its address, which SQLite keeps, survives moves of the connection.
  std::unique_ptr<StatementTrace> trace_;
};

}  // namespace quorvel::db
