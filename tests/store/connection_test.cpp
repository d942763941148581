// The API later features write their statements through: parameters, rows,
// cached statements, transactions, and the store lock around them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/transaction.hpp"
#include "store_test_support.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

using db::Connection;
using db::StoreResult;

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = open_store(dir_ / "q.sqlite3");
    ASSERT_TRUE(store_);
  }
  TempDir dir_;
  std::shared_ptr<db::LocalStore> store_;
};

TEST_F(ConnectionTest, ParametersBindByPositionWithTheirSqlType) {
  using Query = std::function<StoreResult<std::optional<db::Row>>(Connection&)>;
  const char* sql = "SELECT typeof(?1), quote(?1)";
  struct Case {
    const char* name;
    Query run;
    const char* type;
    const char* quoted;
  };
  const std::optional<std::int64_t> some = 5;
  const std::optional<std::string> none;
  const std::vector<Case> cases = {
      {"int64", [&](Connection& c) { return c.query_row(sql, std::int64_t{-9007199254740993}); },
       "integer", "-9007199254740993"},
      {"int", [&](Connection& c) { return c.query_row(sql, 42); }, "integer", "42"},
      {"bool", [&](Connection& c) { return c.query_row(sql, true); }, "integer", "1"},
      {"literal", [&](Connection& c) { return c.query_row(sql, "it's"); }, "text", "'it''s'"},
      {"string", [&](Connection& c) { return c.query_row(sql, std::string("x y")); }, "text",
       "'x y'"},
      {"string_view of a longer buffer",
       [&](Connection& c) { return c.query_row(sql, std::string_view("abcdef", 3)); }, "text",
       "'abc'"},
      {"nullptr", [&](Connection& c) { return c.query_row(sql, nullptr); }, "null", "NULL"},
      {"optional set", [&](Connection& c) { return c.query_row(sql, some); }, "integer", "5"},
      {"optional empty", [&](Connection& c) { return c.query_row(sql, none); }, "null", "NULL"},
      {"value", [&](Connection& c) { return c.query_row(sql, db::Value{std::string("x")}); },
       "text", "'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = store_->with_lock(c.run);
    ASSERT_TRUE(row.ok()) << row.error().message;
    ASSERT_TRUE(*row);
    EXPECT_EQ((*row)->text_at(0), c.type);
    EXPECT_EQ((*row)->text_at(1), c.quoted);
  }
}

TEST_F(ConnectionTest, ExecuteCountsChangesAndQueryReadsEveryRow) {
  store_->with_lock([](Connection& c) {
    ASSERT_TRUE(c.exec("CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'), "
                       "(2, NULL), (3, 'z')")
                    .ok());
    auto changed = c.execute("UPDATE t SET b = ?2 WHERE a >= ?1", 2, "new");
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(*changed, 2);
    auto rows = c.query("SELECT a, b FROM t ORDER BY a");
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].text_at(1), "x");
    EXPECT_EQ((*rows)[2].int64_at(0), 3);
    EXPECT_EQ((*rows)[2].text_at(1), "new");
    auto none = c.query_row("SELECT a FROM t WHERE a > ?1", 99);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);
  });
}

TEST_F(ConnectionTest, ErrorsCarrySqlitesMessage) {
  store_->with_lock([](Connection& c) {
    auto bad = c.execute("INSERT INTO kv (key, value) VALUES (?1, NULL)", "k");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "NOT NULL constraint failed: kv.value");
    auto unknown = c.query("SELECT nope FROM kv");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message, "no such column: nope");
    auto extra = c.query_row("SELECT ?1", 1, 2);
    ASSERT_FALSE(extra.ok());
    EXPECT_EQ(extra.error().message, "column index out of range");
  });
}

TEST_F(ConnectionTest, CachedStatementsAreReusableAndSafeToNest) {
  store_->with_lock([](Connection& c) {
    ASSERT_TRUE(c.exec("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3)").ok());
    const auto sql = db::cached("SELECT a FROM t WHERE a >= ?1 ORDER BY a");
    // Left mid-way with rows still pending: the next user must start afresh.
    auto first = c.query_row(sql, 1);
    ASSERT_TRUE(first.ok() && *first);
    EXPECT_EQ((*first)->int64_at(0), 1);

    auto outer = c.prepare(sql);
    ASSERT_TRUE(outer.ok());
    ASSERT_TRUE(outer->bind_all(2).ok());
    std::vector<std::int64_t> pairs;
    for (;;) {
      auto more = outer->step();
      ASSERT_TRUE(more.ok());
      if (!*more) break;
      // The same SQL while the outer statement is still stepping.
      auto inner = c.query(sql, 3);
      ASSERT_TRUE(inner.ok());
      pairs.push_back(outer->int64_at(0) * 10 + static_cast<std::int64_t>(inner->size()));
    }
    EXPECT_EQ(pairs, (std::vector<std::int64_t>{21, 31}));
    auto again = c.query(sql, 1);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->size(), 3u);
  });
}

TEST_F(ConnectionTest, TransactionCommitsOrRollsBackWhenDropped) {
  store_->with_lock([](Connection& c) {
    {
      auto tx = db::begin_transaction(c);
      ASSERT_TRUE(tx.ok());
      ASSERT_TRUE(c.execute("INSERT INTO kv (key, value) VALUES ('kept', '1')").ok());
      ASSERT_TRUE(tx->commit().ok());
    }
    {
      auto tx = db::begin_transaction(c);
      ASSERT_TRUE(tx.ok());
      ASSERT_TRUE(c.execute("INSERT INTO kv (key, value) VALUES ('dropped', '1')").ok());
      auto nested = db::begin_transaction(c);
      ASSERT_FALSE(nested.ok());
      EXPECT_EQ(nested.error().message, "cannot start a transaction within a transaction");
    }
    EXPECT_TRUE(c.autocommit());
    {
      // Already ended behind the guard's back: dropping it must stay harmless.
      auto tx = db::begin_transaction(c);
      ASSERT_TRUE(tx.ok());
      ASSERT_TRUE(c.exec("ROLLBACK").ok());
    }
    auto keys = c.query("SELECT key FROM kv ORDER BY key");
    ASSERT_TRUE(keys.ok());
    ASSERT_EQ(keys->size(), 1u);
    EXPECT_EQ((*keys)[0].text_at(0), "kept");
  });
}

TEST_F(ConnectionTest, ThrowingHolderLeavesTheLockUsableAndItsTransactionUndone) {
  EXPECT_THROW(store_->with_lock([](Connection& c) {
    ASSERT_TRUE(c.exec("BEGIN DEFERRED").ok());
    ASSERT_TRUE(c.execute("INSERT INTO kv (key, value) VALUES ('half', 'done')").ok());
    throw std::runtime_error("holder failed");
  }),
               std::runtime_error);

  // Would deadlock if the lock were still held, fail if the transaction were open.
  ASSERT_TRUE(store_->kv_set("after", "ok").ok());
  EXPECT_EQ(store_->kv_get("half")->has_value(), false);
  EXPECT_EQ(store_->kv_get("after").value(), std::optional<std::string>("ok"));
}

TEST_F(ConnectionTest, TransactionLeftOpenByAHolderEndsWithItsHold) {
  LogCapture log(log::db());
  store_->with_lock([](Connection& c) {
    ASSERT_TRUE(c.exec("BEGIN DEFERRED").ok());
    ASSERT_TRUE(c.execute("INSERT INTO kv (key, value) VALUES ('forgotten', '1')").ok());
  });
  EXPECT_TRUE(store_->with_lock([](Connection& c) { return c.autocommit(); }));
  EXPECT_FALSE(store_->kv_get("forgotten").value().has_value());
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "warning quorvel_desktop_lib::db: rolled back a transaction left "
                             "open by a store operation"});
}

TEST_F(ConnectionTest, LockSerialisesReadModifyWriteAcrossThreads) {
  ASSERT_TRUE(store_->kv_set("n", "0").ok());
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        store_->with_lock([](Connection& c) {
          auto row = c.query_row("SELECT value FROM kv WHERE key = 'n'");
          const int n = std::stoi(*(*row)->text_at(0));
          std::this_thread::yield();
          (void)c.execute("UPDATE kv SET value = ?1 WHERE key = 'n'", std::to_string(n + 1));
        });
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(store_->kv_get("n").value(), std::to_string(kThreads * kRounds));
}

}  // namespace
}  // namespace quorvel::test
