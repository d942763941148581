// The project picker against the devserver: the list and its offline copy,
// task creation with the project id as one path segment, the last selection.
#include "account_fixture.hpp"
#include "engine/projects/project_records.hpp"

namespace quorvel::test {
namespace {

class ProjectsTest : public AccountTest {
 protected:
  void list_answer(const Json& projects) {
    fault({{"path", "/api/v1/projects"}, {"status", 200}, {"body", {{"projects", projects}}}});
  }
  void offline() { fault({{"path", "/api/v1/projects"}, {"drop", true}}); }
};

TEST_F(ProjectsTest, ListIsPassedOnInTheServersOrderAndCached) {
  sign_in();
  const Json projects = ok("list_projects");
  ASSERT_EQ(projects.size(), 3u);
  EXPECT_EQ(projects[0]["name"], "Website relaunch");
  EXPECT_EQ(projects[0]["color"], "#3B82F6");
  EXPECT_EQ(projects[0]["tasks"].size(), 3u);
  EXPECT_EQ(projects[0]["tasks"][2]["status"], "DONE");  // hiding done tasks is the page's business
  EXPECT_EQ(Json::parse(*kv("projects_cache")), projects);
  const auto asked = received("GET", "/projects");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["query"], "scope=mine&trackable=true");
}

TEST_F(ProjectsTest, ProjectWithoutTasksGetsAnEmptyListAndMembersTheirOrder) {
  sign_in();
  list_answer(Json::array({{{"status", "ACTIVE"}, {"name", "Bare"}, {"id", "p-1"}, {"color", "#000000"}},
                           {{"id", "p-2"}, {"tasks", {{{"status", "OPEN"}, {"name", "T"}, {"projectId", "p-2"},
                                                       {"id", "t-1"}}}},
                            {"color", "#111111"}, {"name", "Full"}, {"status", "ACTIVE"}}}));
  const Json projects = ok("list_projects");
  EXPECT_EQ(projects.dump(),
            R"([{"id":"p-1","name":"Bare","color":"#000000","status":"ACTIVE","tasks":[]},)"
            R"({"id":"p-2","name":"Full","color":"#111111","status":"ACTIVE","tasks":[)"
            R"({"id":"t-1","projectId":"p-2","name":"T","status":"OPEN"}]}])");
  EXPECT_EQ(*kv("projects_cache"), projects.dump());
}

TEST_F(ProjectsTest, OfflineListIsTheLastOneReceived) {
  sign_in();
  list_answer(Json::array({{{"id", "gone-since"}, {"name", "Old"}, {"color", "#222222"}, {"status", "ACTIVE"}}}));
  const Json online = ok("list_projects");
  offline();
  EXPECT_EQ(ok("list_projects"), online);
}

TEST_F(ProjectsTest, FailuresOfTheList) {
  struct Case {
    const char* name;
    Json answer;          // a fault rule for the list, or null for none
    Json cache;           // the "projects_cache" row beforehand, or null for none
    const char* code;
    std::string message;  // empty: not checked
  };
  const Json no_color =
      Json::array({{{"id", "p"}, {"name", "P"}, {"color", nullptr}, {"status", "ACTIVE"}}});
  const Case cases[] = {
      {"offline without a cache", {{"drop", true}}, nullptr, "OFFLINE", ""},
      {"offline with a corrupt cache", {{"drop", true}}, "[{\"id\":", "OFFLINE", ""},
      {"offline with a cache of the wrong shape", {{"drop", true}}, R"([{"id":"p"}])", "OFFLINE", ""},
      {"a project without a color", {{"status", 200}, {"body", {{"projects", no_color}}}}, R"([])", "BAD_RESPONSE",
       "projects: color: invalid type: null, expected a string"},
      {"a project with no color member",
       {{"status", 200}, {"body", {{"projects", {{{"id", "p"}, {"name", "P"}, {"status", "ACTIVE"}}}}}}}, R"([])",
       "BAD_RESPONSE", "projects: missing field `color`"},
      {"the server's own refusal",
       {{"status", 403}, {"body", {{"error", {{"code", "FORBIDDEN"}, {"message", "Not for you."}}}}}}, R"([])",
       "FORBIDDEN", "Not for you."},
  };
  sign_in();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cache.is_null()) {
      ASSERT_TRUE(engine->store().kv_delete("projects_cache").ok());
    } else {
      ASSERT_TRUE(engine->store().kv_set("projects_cache", c.cache.get<std::string>()).ok());
    }
    Json rule = c.answer;
    rule["path"] = "/api/v1/projects";
    fault(rule);
    const Json error = failed("list_projects");
    EXPECT_EQ(error["code"], c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
    // A failed list never replaces the copy.
    EXPECT_EQ(kv("projects_cache"), c.cache.is_null() ? std::nullopt : std::optional<std::string>(c.cache));
  }
  EXPECT_EQ(snapshot()["sync"]["authExpired"], false);
}

TEST_F(ProjectsTest, ServerRefusalPointsTheUserAtItsSettingsPage) {
  sign_in();
  fault({{"path", "/api/v1/projects"}, {"status", 403}, {"count", 1},
         {"body", {{"error", {{"code", "SCREEN_POLICY"}, {"message", "Turn it on."},
                              {"details", {{"settingsUrl", "https://q.test/settings/capture"}}}}}}}});
  EXPECT_EQ(failed("list_projects"),
            (Json{{"code", "SCREEN_POLICY"}, {"message", "Turn it on."}, {"settingsUrl", "https://q.test/settings/capture"}}));
}

TEST_F(ProjectsTest, CacheThatCannotBeReadOfflineIsALocalDatabaseError) {
  sign_in();
  ok("list_projects");
  engine->store().with_lock([](db::Connection& c) { ASSERT_TRUE(c.exec("DROP TABLE kv").ok()); });
  offline();
  EXPECT_EQ(failed("list_projects")["code"], "LOCAL_DB_ERROR");
}

TEST_F(ProjectsTest, SignedOutCommandsAskTheUserToSignIn) {
  for (const auto& [command, args] : {std::pair{"list_projects", Json::object()},
                                      std::pair{"create_task", Json{{"projectId", "p"}, {"name", "x"}}}}) {
    SCOPED_TRACE(command);
    const Json error = failed(command, args);
    EXPECT_EQ(error["code"], "UNAUTHORIZED");
    EXPECT_EQ(error["message"], "Please sign in again.");
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProjectsTest, TaskIsCreatedWithATrimmedName) {
  sign_in();
  const std::string project = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e12";
  const Json task = ok("create_task", {{"projectId", project}, {"name", " \t Write release notes \u3000"}});
  EXPECT_EQ(task["projectId"], project);
  EXPECT_EQ(task["name"], "Write release notes");
  EXPECT_EQ(task["status"], "OPEN");
  EXPECT_EQ(std::vector<std::string>({"id", "projectId", "name", "status"}), [&] {
    std::vector<std::string> keys;
    for (const auto& [k, _] : task.items()) keys.push_back(k);
    return keys;
  }());
  const auto sent = received("POST", "/projects/" + project + "/tasks");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"], Json({{"name", "Write release notes"}}));
  // The new task is in the next list; the copy is not touched until then.
  EXPECT_EQ(ok("list_projects")[1]["tasks"].size(), 3u);
}

TEST_F(ProjectsTest, BlankTaskNameIsRefusedHere) {
  sign_in();
  server.admin("DELETE", "/__admin/requests");
  const Json error = failed("create_task", {{"projectId", "p"}, {"name", " \n\t "}});
  EXPECT_EQ(error["code"], "VALIDATION_ERROR");
  EXPECT_EQ(error["message"], "Give the task a name.");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProjectsTest, ProjectIdTravelsAsOnePathSegment) {
  const std::pair<const char*, const char*> cases[] = {
      {"6a1e3b52-8c4d", "6a1e3b52-8c4d"},
      {"a/b", "a%2Fb"},
      {"x?y#z", "x%3Fy%23z"},
      {"with space", "with%20space"},
      {"50%", "50%25"},
      {"caf\u00e9", "caf%C3%A9"},
      {"~_.-", "~_.-"},
      {"..", "%2E%2E"},
  };
  for (const auto& [id, encoded] : cases) {
    EXPECT_EQ(engine::task_creation_path(id), "/projects/" + std::string(encoded) + "/tasks") << id;
  }
  // End to end: a "?" in the id reaches the server inside the path, not as a query.
  sign_in();
  const Json error = failed("create_task", {{"projectId", "x?y"}, {"name", "T"}});
  EXPECT_EQ(error["code"], "PROJECT_NOT_FOUND");
  const auto sent = received("POST", "/projects/x?y/tasks");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0]["query"].is_null());
}

TEST_F(ProjectsTest, LastSelectionIsTheStoredValueOrNull) {
  EXPECT_TRUE(ok("last_selection").is_null());
  ASSERT_TRUE(engine->store().kv_set("last_selection", R"({"projectId":"p-1","taskId":null})").ok());
  EXPECT_EQ(ok("last_selection").dump(), R"({"projectId":"p-1","taskId":null})");
  ASSERT_TRUE(engine->store().kv_set("last_selection", "{not json").ok());
  EXPECT_TRUE(ok("last_selection").is_null());
}

}  // namespace
}  // namespace quorvel::test
