#include "db/transaction.hpp"

#include <utility>

namespace quorvel::db {

StoreResult<Transaction> begin_transaction(Connection& conn) {
  auto begun = conn.exec("BEGIN DEFERRED");
  if (!begun) return Err{std::move(begun).error()};
  return Transaction(conn);
}

Transaction::Transaction(Transaction&& other) noexcept
    : conn_(other.conn_), done_(std::exchange(other.done_, true)) {}

StoreResult<Unit> Transaction::commit() {
  auto committed = conn_->exec("COMMIT");
  // A failed COMMIT may leave the transaction open; the destructor rolls it back.
  if (committed) done_ = true;
  return committed;
}

Transaction::~Transaction() {
  if (done_) return;
  // SQLite may already have rolled back by itself (e.g. after an I/O error);
  // a ROLLBACK then would only fail. Its own failure changes nothing for us.
  if (!conn_->autocommit()) (void)conn_->exec("ROLLBACK");
}

}  // namespace quorvel::db
