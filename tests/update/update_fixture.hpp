#pragma once
// The engine signed in to a devserver that offers releases, an AppImage in a
// temporary folder standing for the running agent, and a minisign key pair
// made by Debian's minisign tool for signing releases at test time.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "account_fixture.hpp"
#include "update/appimage_updater.hpp"
#include "update/update_task.hpp"

namespace quorvel::test {

namespace fs = std::filesystem;

inline constexpr const char* kReleaseVersion = "1.4.0";
inline constexpr const char* kNewAgent = "#!/bin/sh\necho the new agent\n";
inline constexpr const char* kWebsite = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11";  // a project of the demo seed

// The snapshot's `update` as the test expects it.
inline Json update_json(std::optional<std::string> available, bool deferred, bool installing,
                        std::optional<std::string> error) {
  return {{"available", available ? Json(*available) : Json(nullptr)},
          {"deferred", deferred},
          {"installing", installing},
          {"error", error ? Json(*error) : Json(nullptr)}};
}

class UpdateTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    ASSERT_EQ(sh("minisign -G -W -p " + q(keys / "key.pub") + " -s " + q(keys / "key.sec")), 0) << "minisign missing?";
    ASSERT_EQ(sh("minisign -G -W -p " + q(keys / "other.pub") + " -s " + q(keys / "other.sec")), 0);
    write_file(appimage, "the running agent", 0755);
  }

  static std::string q(const fs::path& p) { return "'" + p.string() + "'"; }
  static int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }
  static std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write_file(const fs::path& p, const std::string& bytes, mode_t mode) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(p, static_cast<fs::perms>(mode));
  }
  static mode_t mode_of(const fs::path& p) { return static_cast<mode_t>(fs::status(p).permissions()) & 07777; }

  std::string public_key(const std::string& name = "key") { return read_file(keys / (name + ".pub")); }

  // The trusted comment a release is signed with: minisign's default fields
  // and the version and platform it is for.
  static std::string signed_comment(const std::string& version = kReleaseVersion,
                                    const std::string& platform = "linux-x86_64") {
    return "timestamp:1800000000\tfile:quorvel-" + version + ".AppImage\tversion:" + version +
           "\tplatform:" + platform;
  }

  // The .minisig text of `bytes` signed with key `name`; `legacy` signs the
  // bytes themselves rather than their digest.
  std::string sign(const std::string& bytes, const std::string& name = "key", bool legacy = false,
                   const std::string& comment = signed_comment()) {
    const fs::path file = keys / "release.bin";
    const fs::path sig = keys / "release.minisig";
    write_file(file, bytes, 0644);
    fs::remove(sig);
    EXPECT_EQ(sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + q(keys / (name + ".sec")) + " -m " +
                 q(file) + " -x " + q(sig) + " -t " + q(comment)),
              0);
    return read_file(sig);
  }

  // A release offered by the server; without `artifact` its download answers 404.
  void publish(const std::string& version, const std::string& signature,
               const std::optional<std::string>& artifact) {
    server.admin("DELETE", "/__admin/release");
    server.admin("POST", "/__admin/release",
                 {{"version", version}, {"signature", signature}, {"notes", "faster"}, {"pub_date", "2027-01-10T00:00:00Z"}});
    if (!artifact) return;
    api::HttpRequest put;
    put.method = "PUT";
    put.url = server.url() + "/__admin/release/artifact";
    put.body = *artifact;
    put.headers.emplace_back("Content-Type", "application/octet-stream");
    const auto r = api::perform_http(put, server.trusting_settings(), "quorvel-tests");
    ASSERT_TRUE(r.ok() && r->status == 200) << (r.ok() ? std::to_string(r->status) : r.error());
  }
  void publish_good(const std::string& version = kReleaseVersion) { publish(version, sign(kNewAgent), kNewAgent); }

  update::AppImageUpdaterOptions options() {
    return {.appimage = appimage,
            .public_key = public_key(),
            .restart =
                [this](const fs::path& p) {
                  restarted_with.push_back(p);
                  update_at_restart = snapshot()["update"];
                  if (at_restart) at_restart();
                },
            .http = server.trusting_settings()};
  }
  // Starts the checker with this facility; the one started before stops.
  void start_checker(update::AppImageUpdaterOptions o) {
    if (checker) scheduler->cancel(*checker);
    checker = update::start_update_checker(engine, std::make_shared<update::AppImageUpdater>(std::move(o)));
  }
  void start_checker() { start_checker(options()); }

  Json update_status() { return snapshot()["update"]; }
  std::size_t checks() { return received("GET", "/agent/updates/linux/x86_64/1.3.0").size(); }
  std::size_t downloads(const std::string& version = kReleaseVersion) {
    return server.count_requests("GET", "/downloads/quorvel-" + version + ".AppImage");
  }
  // What the AppImage's folder holds: a failed install leaves no temporary file.
  std::vector<std::string> folder() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(files.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir keys;
  TempDir files;
  fs::path appimage = files / "Quorvel.AppImage";
  std::optional<runtime::JobId> checker;
  std::vector<fs::path> restarted_with;
  Json update_at_restart;
  std::function<void()> at_restart;  // runs inside the restart, before the process would end
};

}  // namespace quorvel::test
