// Installing a release: download beside the AppImage, signature check against
// the build's key, replacement, restart; and every way it can fail.
#include <sodium.h>

#include <thread>

#include "sim_driver.hpp"
#include "support/scoped_env.hpp"
#include "update/public_key.hpp"
#include "update_fixture.hpp"

namespace quorvel::test {
namespace {

std::string base64(const std::string& text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

TEST_F(UpdateTest, AGoodSignatureReplacesTheAppImageExecutableAndRestartsIntoIt) {
  struct Case {
    const char* name;
    bool legacy;
    bool wrapped;  // the signature base64-encoded whole, as some release feeds carry it
    mode_t before;
    mode_t after;
  };
  const Case cases[] = {
      {"prehashed", false, false, 0755, 0755},
      {"legacy", true, false, 0700, 0700},
      {"wrapped, and made executable", false, true, 0644, 0755},
  };
  sign_in();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(appimage, "the running agent", c.before);
    restarted_with.clear();
    const std::string signature = sign(kNewAgent, "key", c.legacy);
    publish(kReleaseVersion, c.wrapped ? base64(signature) : signature, kNewAgent);
    // Each case is a fresh agent: the state an install leaves is the restart's to clear.
    { auto s = engine->lock(); s->update = {}; }
    start_checker();
    advance_ms(0);
    EXPECT_EQ(read_file(appimage), kNewAgent);
    EXPECT_EQ(mode_of(appimage), c.after);
    EXPECT_EQ(folder(), std::vector<std::string>{"Quorvel.AppImage"});
    ASSERT_EQ(restarted_with.size(), 1u);
    EXPECT_EQ(restarted_with[0], appimage);
    EXPECT_EQ(update_at_restart, update_json(kReleaseVersion, false, true, std::nullopt));
  }
}

TEST_F(UpdateTest, AFailedInstallationShowsWhyKeepsTheAgentAndDropsTheRelease) {
  struct Case {
    const char* name;
    std::function<void(update::AppImageUpdaterOptions&)> setup;  // publishes the release
    std::string error;
    std::size_t downloads;  // per attempt
    std::string version = kReleaseVersion;  // the one the server offers
  };
  const Case cases[] = {
      {"no AppImage", [&](auto& o) { publish_good(); o.appimage.reset(); },
       "this agent is not running from an AppImage and cannot replace itself", 0},
      {"unconfigured key", [&](auto& o) { publish_good(); o.public_key = std::string(update::kUnconfiguredPublicKey); },
       "the update's signature cannot be verified: this build has no update public key", 0},
      {"signed with another key", [&](auto&) { publish(kReleaseVersion, sign(kNewAgent, "other"), kNewAgent); },
       "the update was signed with another key", 1},
      {"the file changed after signing", [&](auto&) { publish(kReleaseVersion, sign(kNewAgent), "#!/bin/sh\nevil\n"); },
       "the update's signature does not match the file", 1},
      {"not a signature", [&](auto&) { publish(kReleaseVersion, "c2lnbmVk", kNewAgent); },
       "the update's signature is not in the minisign format", 1},
      {"an old release offered as a newer one", [&](auto&) {
         publish("9.9.9", sign(kNewAgent, "key", false, signed_comment("1.2.0")), kNewAgent);
       },
       "the update is signed as version 1.2.0, but the server offered 9.9.9", 1, "9.9.9"},
      {"a release for another platform", [&](auto&) {
         publish(kReleaseVersion, sign(kNewAgent, "key", false, signed_comment(kReleaseVersion, "linux-aarch64")),
                 kNewAgent);
       },
       "the update is signed for linux-aarch64, not for linux-x86_64", 1},
      {"a comment that names no version", [&](auto&) {
         publish(kReleaseVersion, sign(kNewAgent, "key", false, "quorvel 1.4.0"), kNewAgent);
       },
       "the update's signed comment does not name its version and platform", 1},
      {"a changed trusted comment", [&](auto&) {
         std::string signature = sign(kNewAgent, "key", false, signed_comment("1.2.0"));
         signature.replace(signature.find("version:1.2.0"), 13, "version:1.4.0");
         publish(kReleaseVersion, signature, kNewAgent);
       },
       "the update's trusted comment does not match its signature", 1},
      {"no file on the server", [&](auto&) { publish(kReleaseVersion, sign(kNewAgent), std::nullopt); },
       "Download request failed with status: 404", 1},
      {"storage failing", [&](auto&) {
         publish_good();
         fault({{"path", "/downloads/*"}, {"status", 503}, {"count", 2}});
       },
       "Download request failed with status: 503", 1},
  };
  sign_in();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    update::AppImageUpdaterOptions o = options();
    c.setup(o);
    const std::size_t before = downloads(c.version);
    start_checker(std::move(o));
    advance_ms(0);
    const Json failed = update_json(c.version, false, false, c.error);
    EXPECT_EQ(update_status(), failed);
    EXPECT_EQ(downloads(c.version), before + c.downloads);
    // Dropped: the passes that follow do not try it again...
    advance_ms(180'000);
    EXPECT_EQ(downloads(c.version), before + c.downloads);
    EXPECT_EQ(update_status(), failed);
    // ...until a check offers it again.
    ok("install_update");
    advance_ms(0);
    EXPECT_EQ(downloads(c.version), before + 2 * c.downloads);
    EXPECT_EQ(update_status(), failed);

    EXPECT_EQ(read_file(appimage), "the running agent");
    EXPECT_EQ(mode_of(appimage), 0755u);
    EXPECT_EQ(folder(), std::vector<std::string>{"Quorvel.AppImage"});
    EXPECT_TRUE(restarted_with.empty());
  }
}

// The check never offers an older version; the installer refuses one all the
// same, should a release reach it some other way.
TEST_F(UpdateTest, TheInstallerRefusesARollbackSignedAsWhatItIs) {
  const std::string signature = sign(kNewAgent, "key", false, signed_comment("1.2.0"));
  publish("1.2.0", signature, kNewAgent);
  update::AppImageUpdater updater(options());
  const update::UpdateRelease old{.version = "1.2.0",
                                  .notes = "",
                                  .pub_date = "",
                                  .url = server.url() + "/downloads/quorvel-1.2.0.AppImage",
                                  .signature = signature};
  const auto installed = updater.download_and_install(old, [] { return true; });
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "the update's version 1.2.0 is not newer than this agent's 1.3.0");
  EXPECT_EQ(downloads("1.2.0"), 1u);
  EXPECT_EQ(read_file(appimage), "the running agent");
  EXPECT_EQ(folder(), std::vector<std::string>{"Quorvel.AppImage"});
}

TEST_F(UpdateTest, DuringTheDownloadTheSnapshotSaysInstallingAndTheEngineStaysFree) {
  sign_in();
  publish(kReleaseVersion, sign(kNewAgent, "other"), kNewAgent);
  fault({{"path", "/downloads/*"}, {"hold", true}});
  start_checker();
  std::thread pass([&] { advance_ms(0); });
  // The engine lock is free while the download waits: the snapshot answers.
  Json seen = update_status();
  for (int i = 0; i < 500 && seen["installing"] != true; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = update_status();
  }
  server.admin("POST", "/__admin/faults/release");
  pass.join();
  EXPECT_EQ(seen, update_json(kReleaseVersion, false, true, std::nullopt));
  EXPECT_EQ(update_status(), update_json(kReleaseVersion, false, false, "the update was signed with another key"));
}

// A timer started while the update downloads is not cut short: the update
// waits for the timer's stop; once past that last check, no timer starts
// until the restart.
TEST_F(UpdateTest, ATimerStartedDuringTheDownloadPostponesTheUpdateUntilItStops) {
  const Json start_args{{"projectId", kWebsite}, {"taskId", nullptr}};
  sign_in();
  publish_good();
  fault({{"path", "/downloads/*"}, {"hold", true}, {"count", 1}});
  start_checker();
  std::thread pass([&] { advance_ms(0); });
  for (int i = 0; i < 500 && update_status()["installing"] != true; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(update_status()["installing"], true);
  ok("start_timer", start_args);
  server.admin("POST", "/__admin/faults/release");
  pass.join();
  EXPECT_EQ(update_status(), update_json(kReleaseVersion, true, false, std::nullopt));
  EXPECT_EQ(read_file(appimage), "the running agent");
  EXPECT_EQ(folder(), std::vector<std::string>{"Quorvel.AppImage"});
  EXPECT_TRUE(restarted_with.empty());
  EXPECT_EQ(snapshot()["tracking"], true);

  Json refused;
  at_restart = [&] { refused = failed("start_timer", start_args); };
  ok("stop_timer");
  advance_ms(0);
  EXPECT_EQ(read_file(appimage), kNewAgent);
  ASSERT_EQ(restarted_with.size(), 1u);
  EXPECT_EQ(refused["code"], "UPDATE_RESTARTING");
  EXPECT_EQ(snapshot()["tracking"], false);
}

// The simulator starts the checker with the facility the app builds: the
// AppImage from APPIMAGE and the key the build was configured with.
TEST_F(UpdateTest, TheSimulatorChecksAndInstallsWithTheBuildsFacility) {
  ScopedEnv env("APPIMAGE", appimage.string());
  // As if this test program were the AppImage's: its folder stands for the mount.
  ScopedEnv appdir("APPDIR", fs::read_symlink("/proc/self/exe").parent_path().string());
  TempDir sim_dir;
  std::vector<Json> lines;
  sim::SimDriver driver(sim_dir.path(), kStartWallMs, sim::EventFilter::None,
                        [&](const std::string& l) { lines.push_back(Json::parse(l)); });
  ASSERT_EQ(driver.start(), std::nullopt);
  auto send = [&](Json request) {
    lines.clear();
    driver.handle_line(request.dump());
    return lines.empty() ? Json() : lines.back();
  };
  publish_good();
  send({{"id", 1}, {"cmd", "login"},
        {"args", {{"apiBase", server.url()}, {"email", kDemoEmail}, {"password", kDemoPassword}}}});
  send({{"id", 2}, {"cmd", "install_update"}, {"args", Json::object()}});
  send({{"id", 3}, {"sim", "advance"}, {"seconds", 0}});
  const Json u = send({{"id", 4}, {"cmd", "get_state"}, {"args", Json::object()}})["ok"]["update"];
  EXPECT_EQ(u["available"], kReleaseVersion);
  EXPECT_EQ(u["installing"], false);
  // A build without a key refuses every update; one with a key refuses ours,
  // signed with a key made by this test.
  const std::string expected = update::configured_public_key() == update::kUnconfiguredPublicKey
                                   ? "the update's signature cannot be verified: this build has no update public key"
                                   : "the update was signed with another key";
  EXPECT_EQ(u["error"], expected);
  EXPECT_EQ(read_file(appimage), "the running agent");
  driver.shut_down(true);
}

// With its own key the simulator drives the whole path: refusals with their
// reasons, then a good release installed and restarted into.
TEST_F(UpdateTest, TheSimulatorTakesTheUpdateKeyFromItsFlag) {
  ScopedEnv env("APPIMAGE", appimage.string());
  ScopedEnv appdir("APPDIR", fs::read_symlink("/proc/self/exe").parent_path().string());
  TempDir sim_dir;
  std::vector<Json> lines;
  sim::SimDriver driver(sim_dir.path(), kStartWallMs, sim::EventFilter::None,
                        [&](const std::string& l) { lines.push_back(Json::parse(l)); });
  const std::string pub = public_key();
  driver.set_update_public_key(pub.substr(pub.find('\n') + 1, pub.find('\n', pub.find('\n') + 1) - pub.find('\n') - 1));
  ASSERT_EQ(driver.start(), std::nullopt);
  auto send = [&](Json request) {
    lines.clear();
    driver.handle_line(request.dump());
    return lines.empty() ? Json() : lines.back();
  };
  send({{"id", 1}, {"cmd", "login"},
        {"args", {{"apiBase", server.url()}, {"email", kDemoEmail}, {"password", kDemoPassword}}}});
  std::string changed = sign(kNewAgent, "key", false, signed_comment("1.2.0"));
  changed.replace(changed.find("version:1.2.0"), 13, "version:1.4.0");
  const struct {
    const char* name;
    std::string signature;
    Json error;
  } cases[] = {
      {"a rollback", sign(kNewAgent, "key", false, signed_comment("1.2.0")),
       "the update is signed as version 1.2.0, but the server offered 1.4.0"},
      {"another platform", sign(kNewAgent, "key", false, signed_comment(kReleaseVersion, "linux-aarch64")),
       "the update is signed for linux-aarch64, not for linux-x86_64"},
      {"a changed comment", changed, "the update's trusted comment does not match its signature"},
      {"a good release", sign(kNewAgent), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(kReleaseVersion, c.signature, kNewAgent);
    send({{"id", 2}, {"cmd", "install_update"}, {"args", Json::object()}});
    send({{"id", 3}, {"sim", "advance"}, {"seconds", 0}});
    const Json u = send({{"id", 4}, {"cmd", "get_state"}, {"args", Json::object()}})["ok"]["update"];
    EXPECT_EQ(u["error"], c.error);
    EXPECT_EQ(read_file(appimage), c.error.is_null() ? kNewAgent : "the running agent");
  }
  driver.shut_down(true);
}

}  // namespace
}  // namespace quorvel::test
