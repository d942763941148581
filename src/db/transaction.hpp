#pragma once
// A deferred transaction inside one lock hold. Dropping it without commit()
// (an error, an early return, an exception) rolls back.
#include "db/connection.hpp"

namespace quorvel::db {

class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  StoreResult<Unit> commit();

 private:
  friend StoreResult<Transaction> begin_transaction(Connection& conn);
  explicit Transaction(Connection& conn) : conn_(&conn) {}

  Connection* conn_;
  bool done_ = false;
};

// "BEGIN DEFERRED" on a connection the caller holds.
StoreResult<Transaction> begin_transaction(Connection& conn);

}  // namespace quorvel::db
