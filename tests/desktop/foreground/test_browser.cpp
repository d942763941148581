#include "test_browser.hpp"

#include <unistd.h>

#include <fstream>
#include <vector>

namespace quorvel::test {
namespace {

std::vector<std::string> chromium_args(bool private_window, const std::filesystem::path& profile) {
  std::vector<std::string> args = {
      "chromium", "--user-data-dir=" + profile.string(), "--no-first-run", "--no-default-browser-check",
      "--disable-sync", "--disable-background-networking", "--disable-component-update", "--password-store=basic",
      // Every host name fails to resolve: a page on disk needs none.
      "--host-resolver-rules=MAP * ~NOTFOUND"};
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) args.emplace_back("--no-sandbox");
  if (private_window) args.emplace_back("--incognito");
  return args;
}

// Preferences read at start-up: no welcome pages, no reports, no updates, and
// every connection sent to a closed port on loopback.
void write_firefox_prefs(const std::filesystem::path& profile) {
  std::ofstream prefs(profile / "user.js");
  for (const char* line : {
           R"(user_pref("browser.shell.checkDefaultBrowser", false);)",
           R"(user_pref("browser.startup.homepage_override.mstone", "ignore");)",
           R"(user_pref("browser.aboutwelcome.enabled", false);)",
           R"(user_pref("startup.homepage_welcome_url", "");)",
           R"(user_pref("datareporting.policy.dataSubmissionEnabled", false);)",
           R"(user_pref("datareporting.policy.dataSubmissionPolicyBypassNotification", true);)",
           R"(user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);)",
           R"(user_pref("app.update.auto", false);)",
           R"(user_pref("network.captive-portal-service.enabled", false);)",
           R"(user_pref("network.connectivity-service.enabled", false);)",
           R"(user_pref("network.proxy.type", 1);)",
           R"(user_pref("network.proxy.http", "127.0.0.1");)",
           R"(user_pref("network.proxy.http_port", 9);)",
           R"(user_pref("network.proxy.ssl", "127.0.0.1");)",
           R"(user_pref("network.proxy.ssl_port", 9);)",
           R"(user_pref("network.proxy.allow_hijacking_localhost", true);)",
       }) {
    prefs << line << '\n';
  }
}

std::vector<std::string> firefox_args(bool private_window, const std::filesystem::path& profile) {
  write_firefox_prefs(profile);
  std::vector<std::string> args = {"firefox-esr", "--no-remote", "--new-instance", "--profile", profile.string()};
  if (private_window) args.emplace_back("--private-window");
  return args;
}

}  // namespace

std::unique_ptr<ChildProcess> start_browser(const BrowserWindow& window, const std::string& url,
                                            const std::string& display, const std::filesystem::path& profile) {
  std::filesystem::create_directories(profile / "home");
  std::vector<std::string> browser = window.browser == Browser::chromium
                                         ? chromium_args(window.private_window, profile)
                                         : firefox_args(window.private_window, profile);
  browser.push_back(url);
  // Through a shell that silences it and then becomes it, so that ending the
  // child ends the browser itself.
  std::vector<std::string> argv = {"sh", "-c", R"(exec "$@" >/dev/null 2>&1)", "sh"};
  argv.insert(argv.end(), browser.begin(), browser.end());
  const std::string home = (profile / "home").string();
  return ChildProcess::start(argv, {{"DISPLAY", display},
                                    {"HOME", home},
                                    {"XDG_CONFIG_HOME", home + "/.config"},
                                    {"XDG_CACHE_HOME", home + "/.cache"},
                                    {"MOZ_CRASHREPORTER_DISABLE", "1"}});
}

}  // namespace quorvel::test
