#pragma once
// The tick's snapshot as JSON text, every second. The last screenshot's
// thumbnail, a data URL of several kilobytes, would cost most of the tick to
// escape again each time: its section is serialised once per screenshot and
// spliced into the text.
#include <string>

#include "util/json.hpp"

namespace quorvel::engine {

class SnapshotText {
 public:
  SnapshotText();
  // Consumes the snapshot; the text equals snapshot.dump().
  std::string dump(Json snapshot);

 private:
  std::string placeholder_;  // a random token no serialised value can contain
  Json cached_section_;
  std::string cached_text_;
};

}  // namespace quorvel::engine
