// The key-value table and the device identifier kept in it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/device_id.hpp"
#include "db/kv.hpp"
#include "store_test_support.hpp"
#include "util/uuid.hpp"

namespace quorvel::test {
namespace {

class KvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = open_store(dir_ / "q.sqlite3");
    ASSERT_TRUE(store_);
  }
  std::optional<std::string> get(const char* key) {
    auto value = store_->kv_get(key);
    EXPECT_TRUE(value.ok()) << value.error().message;
    return value.ok() ? *value : std::nullopt;
  }
  TempDir dir_;
  std::shared_ptr<db::LocalStore> store_;
};

TEST_F(KvTest, AbsentEmptyReplacedAndDeletedValues) {
  EXPECT_EQ(get("session"), std::nullopt);

  ASSERT_TRUE(store_->kv_set("empty", "").ok());
  EXPECT_EQ(get("empty"), std::optional<std::string>(""));

  ASSERT_TRUE(store_->kv_set("last_selection", R"({"projectId":"p1"})").ok());
  ASSERT_TRUE(store_->kv_set("last_selection", R"({"projectId":"p2"})").ok());
  EXPECT_EQ(get("last_selection"), std::optional<std::string>(R"({"projectId":"p2"})"));
  EXPECT_EQ(count_rows(*store_, "kv", "key = 'last_selection'"), 1);

  ASSERT_TRUE(store_->kv_delete("last_selection").ok());
  EXPECT_EQ(get("last_selection"), std::nullopt);
  EXPECT_TRUE(store_->kv_delete("never-written").ok());
  EXPECT_EQ(get("empty"), std::optional<std::string>(""));
}

TEST_F(KvTest, ValuesSurviveReopening) {
  ASSERT_TRUE(store_->kv_set("credential:refresh:u-1", "token-ü").ok());
  store_.reset();
  auto reopened = open_store(dir_ / "q.sqlite3");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->kv_get("credential:refresh:u-1").value(),
            std::optional<std::string>("token-ü"));
}

TEST_F(KvTest, DeviceIdIsKeptWhenValidAndReplacedOtherwise) {
  const std::string valid = "8f14e45f-ceea-467f-a0e6-1a2b3c4d5e6f";
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool kept;
  };
  // Upper case is the same id written another way: kept, stored and sent in lower case.
  for (const Case& c : {Case{"missing", std::nullopt, false}, Case{"not a uuid", "device-1", false},
                        Case{"empty", "", false}, Case{"valid", valid, true},
                        Case{"upper case", "8F14E45F-CEEA-467F-A0E6-1A2B3C4D5E6F", true},
                        Case{"mixed case", "8f14E45F-ceea-467F-a0E6-1a2b3C4D5E6F", true}}) {
    SCOPED_TRACE(c.name);
    if (c.stored) {
      ASSERT_TRUE(store_->kv_set("device_id", *c.stored).ok());
    } else {
      ASSERT_TRUE(store_->kv_delete("device_id").ok());
    }
    auto id = db::ensure_device_id(*store_);
    ASSERT_TRUE(id.ok()) << id.error().message;
    if (c.kept) {
      EXPECT_EQ(*id, valid);
    } else {
      EXPECT_TRUE(util::is_uuid(*id)) << *id;
      EXPECT_EQ(id->substr(14, 1), "4");
    }
    EXPECT_EQ(get("device_id"), std::optional<std::string>(*id));
    // Made once: the next start finds the same one.
    EXPECT_EQ(db::ensure_device_id(*store_).value(), *id);
  }
}

TEST_F(KvTest, DeviceIdThatCannotBeStoredIsAnError) {
  // A read-only stand-in for the table: reads find nothing, writes fail.
  store_->with_lock([](db::Connection& c) {
    ASSERT_TRUE(c.exec("DROP TABLE kv; CREATE VIEW kv AS SELECT 'k' AS key, 'v' AS value WHERE 0")
                    .ok());
  });
  auto id = db::ensure_device_id(*store_);
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error().message, "cannot modify kv because it is a view");
}

}  // namespace
}  // namespace quorvel::test
