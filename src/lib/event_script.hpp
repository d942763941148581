#pragma once
// How one event reaches the page: a constant function called with the event's
// name and its JSON text as arguments, so nothing of either becomes script.
#include <string_view>

namespace quorvel::lib {

// The function the shell calls with the arguments `name` and `payload` (the
// JSON text) to hand one event to the page. A page without a listener yet is
// left alone.
inline constexpr const char* kEmitFunctionBody =
    "if (window.__quorvelEmit) window.__quorvelEmit(name, JSON.parse(payload));";

// Whether an event can be handed over: the payload one JSON value, and both
// texts valid UTF-8, as the arguments' encoding requires.
bool event_payload_ok(std::string_view event, std::string_view payload_json);

}  // namespace quorvel::lib
