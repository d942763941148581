#pragma once
// Carries the engine's events to the page: from any thread to the main
// thread, then into the web view as a script call.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "host/desktop_host.hpp"

namespace quorvel::lib {

// The tick as the page gets it. The last screenshot's thumbnail is the
// largest member of a tick (a base64 image) and changes a few times in ten
// minutes, so a tick leaves out `thumbnailDataUrl` of `lastScreenshot` when it
// is the one the page last got; the page fills it back in. `last_thumbnail` is
// that one, kept by the caller across ticks; empty when the page has none.
std::string tick_for_page(std::string& last_thumbnail, const std::string& payload_json);

class PageEvents {
 public:
  // Holds `view` weakly: once it is gone, events are dropped.
  explicit PageEvents(WebKitWebView* view);
  ~PageEvents();

  PageEvents(const PageEvents&) = delete;
  PageEvents& operator=(const PageEvents&) = delete;

  // The sink for DesktopHost; callable from any thread, never waits.
  host::DesktopHost::EventSink sink() const;

  // The view as queued events see it; shared with them.
  struct Target;

 private:
  std::shared_ptr<Target> target_;
  GWeakRef window_;  // the view's toplevel; may be destroyed before this
  gulong state_handler_ = 0;
  gulong load_handler_ = 0;
};

}  // namespace quorvel::lib
