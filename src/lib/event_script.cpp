#include "lib/event_script.hpp"

#include "util/json.hpp"

namespace quorvel::lib {

std::optional<std::string> event_script(std::string_view event, std::string_view payload_json) {
  if (!Json::accept(payload_json)) return std::nullopt;
  // Replacing invalid UTF-8 keeps dump() from throwing on a malformed name.
  const std::string name = Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string script = "window.__quorvelEmit && window.__quorvelEmit(";
  script += name;
  script += ", ";
  script += payload_json;
  script += ")";
  return script;
}

}  // namespace quorvel::lib
