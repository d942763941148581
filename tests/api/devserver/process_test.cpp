// The process itself: clean stop, data kept across restarts, the admin switch, TLS.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devserver_client.hpp"
#include "support/devserver_process.hpp"
#include "store/store_test_support.hpp"

namespace quorvel::test {
namespace {

TEST(DevServerProcessTest, StopsCleanlyAndKeepsItsDataForTheNextStart) {
  TempDir dir;
  std::string url;
  {
    DevServerOptions seeded;
    seeded.email = "ana@quorvel.test";
    seeded.password = "s3cret-pass";
    DevServerProcess first(dir.path(), seeded);
    ASSERT_FALSE(first.url().empty());
    url = first.url();
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    EXPECT_NE(url.back(), '/');
    EXPECT_EQ(first.stop(), std::optional<int>(0));
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "devserver.sqlite3"));

  DevServerOptions plain;
  plain.seed = false;
  plain.admin = false;
  DevServerProcess second(dir.path(), plain);
  ASSERT_FALSE(second.url().empty());
  Client api(second.url());
  const Reply login =
      api.post("/api/v1/auth/login", {{"email", "ana@quorvel.test"}, {"password", "s3cret-pass"}});
  EXPECT_EQ(login.status, 200) << login.body;
  // Passwords are stored as salted hashes, never as text.
  std::ifstream db(dir / "devserver.sqlite3", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("s3cret-pass"), std::string::npos);

  const Reply admin = api.get("/__admin/scenario");
  EXPECT_EQ(admin.status, 404);
  EXPECT_EQ(admin.code(), "NOT_FOUND");
}

// The stop that tests send right after the first line can reach the server
// before its accept loop runs; it must stop all the same.
TEST(DevServerProcessTest, StopsWhenTheSignalComesAsItStarts) {
  for (int i = 0; i < 10; ++i) {
    TempDir dir;
    DevServerOptions quick;
    quick.seed = false;
    DevServerProcess server(dir.path(), quick);
    ASSERT_FALSE(server.url().empty());
    ASSERT_EQ(server.stop(), std::optional<int>(0)) << "start " << i;
  }
}

TEST(DevServerProcessTest, TlsIsTrustedOnlyWithItsCertificate) {
  TempDir dir;
  DevServerOptions tls;
  tls.tls = true;
  DevServerProcess server(dir.path(), tls);
  ASSERT_FALSE(server.url().empty());
  EXPECT_EQ(server.url().rfind("https://127.0.0.1:", 0), 0u) << server.url();
  const auto cert = dir / "tls-cert.pem";
  ASSERT_TRUE(std::filesystem::exists(cert));

  Client trusting(server.url(), cert);
  const Reply ok = trusting.post("/api/v1/auth/login",
                                 {{"email", "demo@quorvel.test"}, {"password", "demo-password"}});
  EXPECT_EQ(ok.status, 200) << httplib::to_string(ok.error);

  // Verification against the system's trust store, which has never heard of it.
  Client wary(server.url());
  const Reply refused = wary.get("/api/v1/agent/updates/linux/x86_64/1.3.0");
  EXPECT_FALSE(refused.transport_ok);
  EXPECT_EQ(refused.error, httplib::Error::SSLServerVerification);
}

}  // namespace
}  // namespace quorvel::test
