#include "engine/projects/project_records.hpp"

#include "util/json_fields.hpp"

namespace quorvel::engine {
namespace {

// The named string members, in the given order, into a fresh object.
Result<Json, std::string> strings_in_order(const Json& j, std::initializer_list<const char*> names) {
  if (!j.is_object()) return Err{util::fields::invalid_type(j, "an object")};
  Json out = Json::object();
  for (const char* name : names) {
    auto v = util::fields::required_string(j, name);
    if (!v) return Err{v.error()};
    out[name] = std::move(v).value();
  }
  return out;
}

}  // namespace

Result<Json, std::string> parse_task(const Json& j) {
  return strings_in_order(j, {"id", "projectId", "name", "status"});
}

Result<Json, std::string> parse_project(const Json& j) {
  auto project = strings_in_order(j, {"id", "name", "color", "status"});
  if (!project) return project;
  Json tasks = Json::array();
  if (const auto it = j.find("tasks"); it != j.end()) {
    if (!it->is_array()) return Err{"tasks: " + util::fields::invalid_type(*it, "an array")};
    for (const Json& t : *it) {
      auto task = parse_task(t);
      if (!task) return Err{"tasks: " + task.error()};
      tasks.push_back(std::move(task).value());
    }
  }
  (*project)["tasks"] = std::move(tasks);
  return project;
}

Result<Json, std::string> parse_project_list(const Json& j) {
  if (!j.is_array()) return Err{util::fields::invalid_type(j, "an array")};
  Json out = Json::array();
  for (const Json& p : j) {
    auto project = parse_project(p);
    if (!project) return project;
    out.push_back(std::move(project).value());
  }
  return out;
}

Result<Json, std::string> parse_projects_response(const Json& j) {
  if (!j.is_object()) return Err{util::fields::invalid_type(j, "an object")};
  const auto it = j.find("projects");
  if (it == j.end()) return Err{std::string("missing field `projects`")};
  auto list = parse_project_list(*it);
  if (!list) return Err{"projects: " + list.error()};
  return list;
}

Result<Json, std::string> parse_task_response(const Json& j) {
  if (!j.is_object()) return Err{util::fields::invalid_type(j, "an object")};
  const auto it = j.find("task");
  if (it == j.end()) return Err{std::string("missing field `task`")};
  auto task = parse_task(*it);
  if (!task) return Err{"task: " + task.error()};
  return task;
}

std::string percent_encode_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // A bare "." or ".." would be taken as a step in the path, not as a name.
  if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string task_creation_path(std::string_view project_id) {
  return "/projects/" + percent_encode_segment(project_id) + "/tasks";
}

}  // namespace quorvel::engine
