#pragma once
#include "engine/command_error.hpp"
#include "engine/engine.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

// Whether screen capture works in this session, asked on a blocking worker
// (a capture is slow and never runs under the engine lock). A failure of the
// worker itself is "INTERNAL".
Status<CommandError> probe_screen_capture(const Engine& engine);

}  // namespace quorvel::engine
