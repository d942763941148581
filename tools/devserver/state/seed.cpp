#include "state/seed.hpp"

#include "state/accounts.hpp"
#include "db/transaction.hpp"
#include "state/policy_store.hpp"
#include "server_clock.hpp"

namespace quorvel::devserver {
namespace {

struct SeedProject {
  const char* id;
  const char* name;
  const char* color;
  const char* status;
};

constexpr SeedProject kProjects[] = {
    {"6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11", "Website relaunch", "#3B82F6", "ACTIVE"},
    {"6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e12", "Mobile app", "#10B981", "ACTIVE"},
    {"6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e13", "Internal tools", "#F59E0B", "ACTIVE"},
    {"6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e14", "Archived research", "#6B7280", "ARCHIVED"},
};

struct SeedTask {
  const char* id;
  const char* project_id;
  const char* name;
  const char* status;
};

constexpr SeedTask kTasks[] = {
    {"7b2f4c63-9d5e-4a2b-8c3f-4e0d6b1a2f21", "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11",
     "Design review", "OPEN"},
    {"7b2f4c63-9d5e-4a2b-8c3f-4e0d6b1a2f22", "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11",
     "Landing page copy", "IN_PROGRESS"},
    {"7b2f4c63-9d5e-4a2b-8c3f-4e0d6b1a2f23", "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11",
     "Accessibility audit", "DONE"},
    {"7b2f4c63-9d5e-4a2b-8c3f-4e0d6b1a2f24", "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e12", "Login screen",
     "OPEN"},
    {"7b2f4c63-9d5e-4a2b-8c3f-4e0d6b1a2f25", "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e12",
     "Push notifications", "OPEN"},
};

}  // namespace

db::StoreResult<Unit> seed_demo(db::Connection& conn, const std::string& email,
                                const std::string& password) {
  auto tx = db::begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  const std::int64_t now = now_ms();

  auto org = conn.execute("INSERT OR IGNORE INTO organizations (id, name) VALUES (?1, ?2)",
                          kDemoOrganizationId, "Pembra Demo GmbH");
  if (!org) return Err{std::move(org).error()};
  int position = 0;
  for (const auto& p : kProjects) {
    auto done = conn.execute(
        "INSERT OR IGNORE INTO projects (id, organization_id, name, color, status, position) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        p.id, kDemoOrganizationId, p.name, p.color, p.status, position++);
    if (!done) return Err{std::move(done).error()};
  }
  for (const auto& t : kTasks) {
    auto done = conn.execute(
        "INSERT OR IGNORE INTO tasks (id, project_id, name, status, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        t.id, t.project_id, t.name, t.status, now);
    if (!done) return Err{std::move(done).error()};
  }

  auto existing = find_user_by_email(conn, email);
  if (!existing) return Err{std::move(existing).error()};
  if (*existing) {
    auto done = set_password(conn, (*existing)->id, password);
    if (!done) return done;
  } else {
    NewUser user;
    user.organization_id = kDemoOrganizationId;
    user.name = "Demo Employee";
    user.email = email;
    user.password = password;
    auto created = create_user(conn, user);
    if (!created) return Err{std::move(created).error()};
  }

  auto members = conn.execute(
      "INSERT OR IGNORE INTO project_members (project_id, user_id) SELECT p.id, u.id "
      "FROM projects p JOIN users u ON u.organization_id = p.organization_id "
      "WHERE p.organization_id = ?1",
      kDemoOrganizationId);
  if (!members) return Err{std::move(members).error()};

  auto policy = load_policy(conn, kDemoOrganizationId);
  if (!policy) return Err{std::move(policy).error()};
  if (!*policy) {
    OrgPolicy p;
    p.version = "1";
    p.policy = default_agent_policy();
    p.policy["appTracking"] = "APPS_AND_SITES";
    auto saved = save_policy(conn, kDemoOrganizationId, p);
    if (!saved) return saved;
  }
  return tx->commit();
}

}  // namespace quorvel::devserver
