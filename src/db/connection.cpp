#include "db/connection.hpp"

#include <sqlite3.h>

#include <utility>

namespace quorvel::db {

struct Connection::CacheSlot {
  sqlite3_stmt* stmt = nullptr;
  bool in_use = false;
};

namespace {

int on_trace(unsigned type, void* context, void* /*stmt*/, void* sql) {
  if (type == SQLITE_TRACE_STMT && context != nullptr && sql != nullptr) {
    (*static_cast<StatementTrace*>(context))(static_cast<const char*>(sql));
  }
  return 0;
}

}  // namespace

StoreResult<Connection> Connection::open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  // No SQLite-level mutex: the store lock already serialises every use.
  const int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    StoreError error{db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    sqlite3_close_v2(db);
    return Err{std::move(error)};
  }
  return Connection(db);
}

Connection::Connection(sqlite3* db) : db_(db) {}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      trace_(std::move(other.trace_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    trace_ = std::move(other.trace_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  for (auto& [sql, slot] : cache_) sqlite3_finalize(slot->stmt);
  cache_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

StoreResult<Unit> Connection::exec(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    StoreError error{message != nullptr ? message : sqlite3_errmsg(db_)};
    sqlite3_free(message);
    return Err{std::move(error)};
  }
  return ok_unit;
}

StoreResult<Statement> Connection::prepare(SqlText sql) {
  CacheSlot* slot = nullptr;
  if (sql.cached) {
    auto it = cache_.find(std::string(sql.text));
    if (it != cache_.end() && !it->second->in_use) {
      it->second->in_use = true;
      return Statement(db_, it->second->stmt, &it->second->in_use);
    }
    // A cached statement still in use by an outer caller: compile a private copy.
    if (it == cache_.end()) {
      slot = cache_.emplace(std::string(sql.text), std::make_unique<CacheSlot>())
                 .first->second.get();
    }
  }
  sqlite3_stmt* stmt = nullptr;
  const unsigned flags = slot != nullptr ? SQLITE_PREPARE_PERSISTENT : 0;
  const int rc = sqlite3_prepare_v3(db_, sql.text.data(), static_cast<int>(sql.text.size()),
                                    flags, &stmt, nullptr);
  if (rc != SQLITE_OK || stmt == nullptr) {
    StoreError error{rc != SQLITE_OK ? sqlite3_errmsg(db_) : "no statement in the SQL text"};
    if (slot != nullptr) cache_.erase(std::string(sql.text));
    return Err{std::move(error)};
  }
  if (slot == nullptr) return Statement(db_, stmt, nullptr);
  slot->stmt = stmt;
  slot->in_use = true;
  return Statement(db_, stmt, &slot->in_use);
}

int Connection::changes() const { return sqlite3_changes(db_); }

bool Connection::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

StoreError Connection::last_error() const { return StoreError{sqlite3_errmsg(db_)}; }

void Connection::set_trace(StatementTrace trace) {
  if (!trace) {
    sqlite3_trace_v2(db_, 0, nullptr, nullptr);
    trace_.reset();
    return;
  }
  trace_ = std::make_unique<StatementTrace>(std::move(trace));
  sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, on_trace, trace_.get());
}

}  // namespace quorvel::db
