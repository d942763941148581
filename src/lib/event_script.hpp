#pragma once
// The script that hands one event to the page.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::lib {

// "window.__quorvelEmit && window.__quorvelEmit(<name>, <payload>)" with the
// name as a JSON string literal. nullopt when `payload_json` is not one JSON
// value: it is pasted into script text, so only well-formed JSON may go in.
std::optional<std::string> event_script(std::string_view event, std::string_view payload_json);

}  // namespace quorvel::lib
