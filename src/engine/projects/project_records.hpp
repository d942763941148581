#pragma once
// Projects and tasks as the server lists them, and the form the agent hands
// to the page and keeps offline: fixed member order, `tasks` always present.
#include <string>
#include <string_view>

#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

// A TaskDto, its four members in order.
Result<Json, std::string> parse_task(const Json& j);
// A ProjectDto; a missing `tasks` reads as an empty array.
Result<Json, std::string> parse_project(const Json& j);
// An array of ProjectDto.
Result<Json, std::string> parse_project_list(const Json& j);

// The `projects` of a ProjectsResponse and the `task` of a TaskResponse.
Result<Json, std::string> parse_projects_response(const Json& j);
Result<Json, std::string> parse_task_response(const Json& j);

// "/projects/{id}/tasks" with the id percent-encoded as one path segment.
std::string task_creation_path(std::string_view project_id);

// Every byte but the unreserved characters of a URL (letters, digits, "-",
// ".", "_", "~") as %XX, so the text stays one path segment; "." and ".."
// are encoded whole.
std::string percent_encode_segment(std::string_view text);

}  // namespace quorvel::engine
