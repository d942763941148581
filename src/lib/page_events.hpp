#pragma once
// Carries the engine's events to the page: from any thread to the main
// thread, then into the web view as a script call.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "host/desktop_host.hpp"

namespace quorvel::lib {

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
};

}  // namespace quorvel::lib
