#include "lib/page_assets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::lib {
namespace {

TEST(PageAssetsTest, ServesEachShippedFileWithItsType) {
  struct Case {
    const char* path;
    const char* resource;
    std::string type;
  };
  for (const Case& c : {Case{"/index.html", "/com/pembra/quorvel/page/index.html", "text/html"},
                        Case{"/", "/com/pembra/quorvel/page/index.html", "text/html"},
                        Case{"/assets/app.js", "/com/pembra/quorvel/page/assets/app.js", "text/javascript"},
                        Case{"/assets/app.css", "/com/pembra/quorvel/page/assets/app.css", "text/css"},
                        Case{"/quorvel.svg", "/com/pembra/quorvel/page/quorvel.svg", "image/svg+xml"}}) {
    auto asset = find_page_asset(c.path);
    ASSERT_TRUE(asset) << c.path;
    EXPECT_EQ(asset->resource_path, c.resource) << c.path;
    EXPECT_EQ(asset->content_type, c.type) << c.path;
  }
}

TEST(PageAssetsTest, AnythingElseIsNotFound) {
  for (const char* path : {"/index.htm", "/assets/icon.svg", "/quorvel.svg/", "/assets/", "/assets/other.js",
                           "/assets/../index.html", "/assets/app.js/", "//index.html", "/ASSETS/APP.JS", "/assets/app.js?x=1",
                           "/com/pembra/quorvel/page/index.html", "index.html"}) {
    EXPECT_FALSE(find_page_asset(path)) << path;
  }
}

TEST(PageAssetsTest, PolicyEndsWithTheBridgeOrigin) {
  EXPECT_STREQ(kContentSecurityPolicy,
               "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
               "connect-src ipc: http://ipc.localhost");
}

}  // namespace
}  // namespace quorvel::lib
