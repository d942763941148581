// Ticks on their way to the page: the thumbnail goes only when the page does
// not hold it yet, and everything else goes as the engine wrote it.
#include "lib/page_events.hpp"

#include <gtest/gtest.h>

#include <string>

#include "util/json.hpp"

namespace quorvel::lib {
namespace {

std::string tick_with(const std::string& screenshot) {
  return R"({"signedIn":true,"elapsedSessionSeconds":675,"lastScreenshot":)" + screenshot +
         R"(,"note":"\"thumbnailDataUrl\":\"data:x\"","agentVersion":"1.3.0"})";
}

std::string shot(const std::string& thumbnail) {
  return R"({"capturedAt":"2027-01-15T09:04:00.000Z","thumbnailDataUrl":)" + thumbnail +
         R"(,"monitorCount":2,"activeAppName":"Editor","blurred":false})";
}

TEST(TickForPageTest, ThumbnailGoesOnlyWhenThePageLacksIt) {
  struct Step {
    const char* what;
    std::string tick;
    bool thumbnail_left_out;
  };
  const Step steps[] = {
      {"no screenshot yet", tick_with("null"), false},
      {"the first thumbnail", tick_with(shot(R"("data:image/webp;base64,AAAA")")), false},
      {"the same thumbnail", tick_with(shot(R"("data:image/webp;base64,AAAA")")), true},
      {"the same again", tick_with(shot(R"("data:image/webp;base64,AAAA")")), true},
      {"a new thumbnail", tick_with(shot(R"("data:image/webp;base64,BBBB")")), false},
      {"a screenshot without preview", tick_with(shot("null")), false},
      {"the earlier thumbnail back after none", tick_with(shot(R"("data:image/webp;base64,BBBB")")), false},
      {"signed out", tick_with("null"), false},
      {"the thumbnail from before signing out", tick_with(shot(R"("data:image/webp;base64,BBBB")")), false},
  };
  std::string page_holds;
  for (const auto& step : steps) {
    const std::string sent = tick_for_page(page_holds, step.tick);
    Json expected = Json::parse(step.tick);
    if (step.thumbnail_left_out) expected["lastScreenshot"].erase("thumbnailDataUrl");
    EXPECT_EQ(Json::parse(sent), expected) << step.what;
    if (!step.thumbnail_left_out) {
      EXPECT_EQ(sent, step.tick) << step.what << ": sent as written";
    }
  }
}

TEST(TickForPageTest, PayloadsWithoutAThumbnailPassUnchanged) {
  std::string page_holds = "data:image/webp;base64,AAAA";
  for (const char* payload : {"{", "[]", R"({"lastScreenshot":{}})", R"({"lastScreenshot":{"thumbnailDataUrl":7}})"}) {
    EXPECT_EQ(tick_for_page(page_holds, payload), payload);
    EXPECT_EQ(page_holds, "") << payload << ": the page is not assumed to hold a thumbnail after it";
    page_holds = "data:image/webp;base64,AAAA";
  }
}

}  // namespace
}  // namespace quorvel::lib
