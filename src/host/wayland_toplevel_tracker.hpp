#pragma once
// What a foreign-toplevel protocol tells about the window in front. A
// tracker is driven by the dispatch thread only; the foreground reader
// copies front() out under its own lock after each dispatch.
#include "engine/host.hpp"

namespace quorvel::host {

class ToplevelTracker {
 public:
  virtual ~ToplevelTracker() = default;
  // The activated window, named; neither field when none is.
  virtual engine::ForegroundWindow front() const = 0;
  // The compositor stopped sending (the manager's "finished").
  virtual bool finished() const = 0;
  // front() learns more when asked again shortly, without a new event.
  virtual bool wants_retry() const { return false; }
};

}  // namespace quorvel::host
