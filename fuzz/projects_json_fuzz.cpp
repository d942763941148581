// Projects and tasks as "/projects" and the task creation answer them,
// through the agent's client and readers: the list kept for offline use reads
// back to itself, every project has its tasks array and its members in their
// fixed order; and a project id typed anywhere stays one path segment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "answer_check.hpp"
#include "engine/projects/project_records.hpp"
#include "fake_transport.hpp"

namespace {

using namespace quorvel;
using fuzz::require;

void check_ordered(const Json& j, std::initializer_list<const char*> names) {
  require(j.is_object() && j.size() == names.size(), "a record has exactly its members");
  auto it = j.begin();
  for (const char* name : names) {
    require(it.key() == name && it->is_string(), "members in their fixed order, as texts");
    ++it;
  }
}

void check_list(const Json& list) {
  require(list.is_array(), "a project list is an array");
  for (const Json& p : list) {
    require(p.is_object() && p.size() == 5, "a project has five members");
    auto it = p.begin();
    for (const char* name : {"id", "name", "color", "status"}) {
      require(it.key() == name && it->is_string(), "project members in their fixed order");
      ++it;
    }
    require(it.key() == "tasks" && it->is_array(), "tasks always present, last");
    for (const Json& t : *it) check_ordered(t, {"id", "projectId", "name", "status"});
  }
}

int from_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void check_segment(std::string_view id) {
  const std::string encoded = engine::percent_encode_segment(id);
  require(encoded != "." && encoded != "..", "never a dot step");
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      require(i + 2 < encoded.size(), "a whole escape");
      const int hi = from_hex(encoded[i + 1]);
      const int lo = from_hex(encoded[i + 2]);
      require(hi >= 0 && lo >= 0, "an escape is two upper-case hex digits");
      decoded += static_cast<char>(hi * 16 + lo);
      i += 2;
      continue;
    }
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    require(unreserved, "only unreserved characters stay as they are");
    decoded += c;
  }
  require(decoded == id, "the segment decodes to the id");
  require(engine::task_creation_path(id) == "/projects/" + encoded + "/tasks", "the task path holds the segment");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  fuzz::set_answer(200, body);
  const api::ApiClient client("https://tracker.example", std::string("token"));
  const api::ApiResult answer = client.send("GET", "/projects?scope=mine&trackable=true");
  fuzz::check_answer(answer, 200, body);

  const auto projects = api::parse_answer<Json>(answer, engine::parse_projects_response);
  fuzz::check_read(answer, projects);
  const auto task = api::parse_answer<Json>(answer, engine::parse_task_response);
  fuzz::check_read(answer, task);
  if (projects) {
    check_list(*projects);
    // What the agent keeps for offline use, read back as it is then.
    const Json stored = Json::parse(projects->dump(), nullptr, /*allow_exceptions=*/false);
    const auto offline = engine::parse_project_list(stored);
    require(offline && *offline == *projects, "the offline copy reads back to the list");
  }
  if (task) check_ordered(*task, {"id", "projectId", "name", "status"});
  if (answer) {
    // A bare list or task, so the fuzzer reaches the records without the envelope.
    if (const auto list = engine::parse_project_list(*answer)) check_list(*list);
    if (const auto bare = engine::parse_task(*answer)) check_ordered(*bare, {"id", "projectId", "name", "status"});
  }

  // The body's bytes as a project id typed into a path.
  check_segment(body.substr(0, 256));
  return 0;
}
