#include "engine/notice.hpp"

namespace quorvel::engine {

Json to_json(const Notice& n) {
  Json j = Json::object();
  j["code"] = n.code;
  j["message"] = n.message;
  j["at"] = n.at;
  if (n.settings_url) j["settingsUrl"] = *n.settings_url;
  return j;
}

}  // namespace quorvel::engine
