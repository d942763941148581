// The web view's settings are closed whatever WebKit's defaults are: every
// setting that widens what a page may reach, switched on first, ends off.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>

#include "lib/main_window.hpp"
#include "support/xvfb_server.hpp"

namespace quorvel::lib {
namespace {

// WebKit's settings read the desktop's fonts, so GTK needs a display: one
// of our own for the life of the process, which GTK may keep talking to.
bool gtk_on_private_display() {
  static const std::unique_ptr<test::XvfbServer> server = test::XvfbServer::start();
  if (!server) return false;
  setenv("DISPLAY", server->display().c_str(), 1);
  return gtk_init_check(nullptr, nullptr);
}

TEST(WebViewSettingsTest, EverySettingThatWidensAccessIsOff) {
  ASSERT_TRUE(gtk_on_private_display());
  struct Setting {
    const char* property;
  };
  const Setting settings[] = {
      {"enable-developer-extras"},
      {"allow-file-access-from-file-urls"},
      {"allow-universal-access-from-file-urls"},
      {"disable-web-security"},
      {"javascript-can-open-windows-automatically"},
      {"javascript-can-access-clipboard"},
      {"allow-modal-dialogs"},
      {"allow-top-navigation-to-data-urls"},
      {"enable-media-stream"},
      {"enable-mock-capture-devices"},
      {"enable-webrtc"},
      {"enable-encrypted-media"},
      {"enable-write-console-messages-to-stdout"},
  };
  WebKitSettings* s = webkit_settings_new();
  for (const Setting& setting : settings) g_object_set(s, setting.property, TRUE, nullptr);
  lock_down_settings(s);
  for (const Setting& setting : settings) {
    gboolean value = TRUE;
    g_object_get(s, setting.property, &value, nullptr);
    EXPECT_FALSE(value) << setting.property;
  }
  // What the page needs stays: its script and its two stored settings.
  EXPECT_TRUE(webkit_settings_get_enable_javascript(s));
  EXPECT_TRUE(webkit_settings_get_enable_html5_local_storage(s));
  g_object_unref(s);
}

}  // namespace
}  // namespace quorvel::lib
