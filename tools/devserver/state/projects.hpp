#pragma once
// Projects, their members and tasks.
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "util/json.hpp"

namespace quorvel::devserver {

struct ProjectFilter {
  bool mine = true;       // only projects the employee is a member of
  bool trackable = true;  // only projects open for tracking ("ACTIVE")
};

// `ProjectDto` records (tasks included) in the organisation's order.
db::StoreResult<Json> list_projects(db::Connection& conn, const std::string& organization_id,
                                    const std::string& user_id, const ProjectFilter& filter);

struct ProjectAccess {
  std::string status;
  bool member = false;
};
// How the employee stands to the project; nullopt when the organisation has no such project.
db::StoreResult<std::optional<ProjectAccess>> project_access(db::Connection& conn,
                                                             const std::string& organization_id,
                                                             const std::string& project_id,
                                                             const std::string& user_id);

// Creates an open task; answers its `TaskDto`.
db::StoreResult<Json> create_task(db::Connection& conn, const std::string& project_id,
                                  const std::string& name, std::int64_t now_ms);

}  // namespace quorvel::devserver
