#include "util/bounded_json.hpp"

namespace quorvel::util {
namespace {

struct TooDeep {};

}  // namespace

Result<Json, std::string> parse_bounded_json(std::string_view text, std::size_t max_depth) {
  const Json::parser_callback_t refuse_deep = [max_depth](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= max_depth) throw TooDeep{};
    return true;
  };
  try {
    return Json::parse(text, refuse_deep);
  } catch (const TooDeep&) {
    return Err{"JSON nested deeper than " + std::to_string(max_depth) + " levels"};
  } catch (const Json::parse_error& e) {
    return Err{"invalid JSON at byte " + std::to_string(e.byte)};
  } catch (const Json::exception& e) {
    return Err{"invalid JSON (error " + std::to_string(e.id) + ")"};
  }
}

}  // namespace quorvel::util
