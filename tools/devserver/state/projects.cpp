#include "state/projects.hpp"

#include <map>

#include "util/uuid.hpp"

namespace quorvel::devserver {
namespace {

Json task_json(const std::string& id, const std::string& project_id, const std::string& name,
               const std::string& status) {
  Json t;
  t["id"] = id;
  t["projectId"] = project_id;
  t["name"] = name;
  t["status"] = status;
  return t;
}

}  // namespace

db::StoreResult<Json> list_projects(db::Connection& conn, const std::string& organization_id,
                                    const std::string& user_id, const ProjectFilter& filter) {
  auto projects = conn.query(
      "SELECT p.id, p.name, p.color, p.status FROM projects p WHERE p.organization_id = ?1 "
      "AND (?3 = 0 OR EXISTS (SELECT 1 FROM project_members m "
      "  WHERE m.project_id = p.id AND m.user_id = ?2)) "
      "AND (?4 = 0 OR p.status = 'ACTIVE') ORDER BY p.position, p.name",
      organization_id, user_id, filter.mine, filter.trackable);
  if (!projects) return Err{std::move(projects).error()};
  auto tasks = conn.query(
      "SELECT t.id, t.project_id, t.name, t.status FROM tasks t "
      "JOIN projects p ON p.id = t.project_id WHERE p.organization_id = ?1 "
      "ORDER BY t.created_at, t.rowid",
      organization_id);
  if (!tasks) return Err{std::move(tasks).error()};

  std::map<std::string, Json> by_project;
  for (const auto& r : *tasks) {
    const std::string project = r.text_at(1).value_or("");
    auto& list = by_project.try_emplace(project, Json::array()).first->second;
    list.push_back(task_json(r.text_at(0).value_or(""), project, r.text_at(2).value_or(""),
                             r.text_at(3).value_or("")));
  }
  Json out = Json::array();
  for (const auto& r : *projects) {
    const std::string id = r.text_at(0).value_or("");
    Json p;
    p["id"] = id;
    p["name"] = r.text_at(1).value_or("");
    p["color"] = r.text_at(2).value_or("");
    p["status"] = r.text_at(3).value_or("");
    auto it = by_project.find(id);
    p["tasks"] = it != by_project.end() ? it->second : Json::array();
    out.push_back(std::move(p));
  }
  return out;
}

db::StoreResult<std::optional<ProjectAccess>> project_access(db::Connection& conn,
                                                             const std::string& organization_id,
                                                             const std::string& project_id,
                                                             const std::string& user_id) {
  auto row = conn.query_row(
      "SELECT p.status, EXISTS (SELECT 1 FROM project_members m "
      "  WHERE m.project_id = p.id AND m.user_id = ?3) "
      "FROM projects p WHERE p.id = ?2 AND p.organization_id = ?1",
      organization_id, project_id, user_id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return std::optional<ProjectAccess>{};
  return std::optional<ProjectAccess>{
      ProjectAccess{(*row)->text_at(0).value_or(""), (*row)->int64_at(1) != 0}};
}

db::StoreResult<Json> create_task(db::Connection& conn, const std::string& project_id,
                                  const std::string& name, std::int64_t now_ms) {
  const std::string id = util::new_uuid_v4();
  auto done = conn.execute(
      "INSERT INTO tasks (id, project_id, name, status, created_at) VALUES (?1, ?2, ?3, 'OPEN', "
      "?4)",
      id, project_id, name, now_ms);
  if (!done) return Err{std::move(done).error()};
  return task_json(id, project_id, name, "OPEN");
}

}  // namespace quorvel::devserver
