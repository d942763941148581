#pragma once
// The project picker's three commands: the projects the employee may track
// on (with an offline copy), a new task, and the last selection.
#include <memory>
#include <string>

#include "engine/command_error.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

class Engine;

// Array of ProjectDto in the server's order; offline, the last list received.
Result<Json, engine::CommandError> list_projects(const std::shared_ptr<Engine>& engine);

// The created TaskDto. A blank name is refused before anything is sent.
Result<Json, engine::CommandError> create_task(const std::shared_ptr<Engine>& engine,
                                                 const std::string& project_id, const std::string& name);

// The stored selection as it was written, or null. Never fails.
Json last_selection(Engine& engine);

}  // namespace quorvel::engine
