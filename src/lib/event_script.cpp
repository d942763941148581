#include "lib/event_script.hpp"

#include <glib.h>

#include "util/json.hpp"

namespace quorvel::lib {

bool event_payload_ok(std::string_view event, std::string_view payload_json) {
  return g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr) &&
         g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr) &&
         Json::accept(payload_json);
}

}  // namespace quorvel::lib
