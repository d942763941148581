#pragma once
// Real browsers (Debian's chromium and firefox-esr) showing one page in a new
// window on a test's X server: a throwaway profile, no first-run dialogs,
// nothing sent over the network.
#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.hpp"

namespace quorvel::test {

enum class Browser { chromium, firefox };

struct BrowserWindow {
  Browser browser;
  bool private_window;  // chromium --incognito, firefox --private-window
};

// The browser runs until the result goes; its output is discarded. `profile`
// must be a new, empty folder; the browser keeps everything it writes there.
std::unique_ptr<ChildProcess> start_browser(const BrowserWindow& window, const std::string& url,
                                            const std::string& display, const std::filesystem::path& profile);

}  // namespace quorvel::test
