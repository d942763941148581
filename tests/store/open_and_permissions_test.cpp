// What opening does to the file system: owner-only folders and database
// files whatever the umask, and no harm to a file that is not a database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "db/data_dir.hpp"
#include "db/private_paths.hpp"
#include "store_test_support.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the test body under a permissive umask and restores the old one.
class PermissiveUmask : public ::testing::TestWithParam<mode_t> {
 protected:
  void SetUp() override { old_ = ::umask(GetParam()); }
  void TearDown() override { ::umask(old_); }
  mode_t old_ = 0;
};

TEST_P(PermissiveUmask, DataDirectoryAndDatabaseFilesAreOwnerOnly) {
  TempDir tmp;
  const fs::path data = tmp / "share/com.pembra.quorvel";
  ASSERT_TRUE(db::create_private_dir(data).ok());
  ASSERT_TRUE(db::create_private_dir(data / db::kScreenshotsDirName).ok());
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "screenshots"), 0700u);

  const fs::path file = data / db::kQueueFileName;
  auto store = open_store(file);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->kv_set("k", "v").ok());
  EXPECT_EQ(mode_of(file), 0600u);
  ASSERT_TRUE(fs::exists(file.string() + "-wal"));
  EXPECT_EQ(mode_of(file.string() + "-wal"), 0600u);
  EXPECT_EQ(mode_of(file.string() + "-shm"), 0600u);
}

TEST_P(PermissiveUmask, ExistingFolderAndFilesAreNarrowed) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  fs::create_directory(data);
  ::chmod(data.c_str(), 0755);
  ASSERT_TRUE(db::create_private_dir(data).ok());
  EXPECT_EQ(mode_of(data), 0700u);

  const fs::path file = data / "q.sqlite3";
  exec_raw(file, "CREATE TABLE t (x)");
  std::ofstream(file.string() + "-wal").flush();
  ::chmod(file.c_str(), 0644);
  ::chmod((file.string() + "-wal").c_str(), 0666);
  auto store = open_store(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.string() + "-wal"), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Umask, PermissiveUmask, ::testing::Values(mode_t{022}, mode_t{0}));

TEST(OpenStore, FileThatIsNotADatabaseFailsAndStaysUntouched) {
  TempDir tmp;
  const fs::path file = tmp / "q.sqlite3";
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 251));
  std::ofstream(file, std::ios::binary) << garbage;

  auto store = db::LocalStore::open(file);
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error().message, "file is not a database");
  EXPECT_EQ(read_bytes(file), garbage);
}

TEST(OpenStore, CreateDirFailureCarriesTheFileSystemText) {
  TempDir tmp;
  std::ofstream(tmp / "plain-file") << "x";
  auto made = db::create_private_dir(tmp / "plain-file" / "data");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message, std::make_error_code(std::errc::not_a_directory).message());
}

}  // namespace
}  // namespace quorvel::test
