// Projects with tasks, task creation, and update releases.
#include "devserver_fixture.hpp"

namespace quorvel::test {
namespace {

using Catalog = DevServerTest;

TEST_F(Catalog, ProjectsCarryTheirTasksAndTakeNewOnes) {
  const Json session = api().sign_in_device(new_uuid(), "catalog");
  ASSERT_TRUE(session.is_object());
  const std::string token = session["accessToken"];
  EXPECT_EQ(api().get("/api/v1/projects?scope=mine&trackable=true").status, 401);

  const Reply trackable = api().get("/api/v1/projects?scope=mine&trackable=true", token);
  ASSERT_EQ(trackable.status, 200);
  const Json& projects = trackable.json["projects"];
  ASSERT_EQ(projects.size(), 3u) << "the archived project is not trackable";
  for (const auto& p : projects) {
    for (const char* name : {"id", "name", "color", "status"}) {
      EXPECT_TRUE(p.contains(name) && p[name].is_string()) << name << " in " << p;
    }
    ASSERT_TRUE(p["tasks"].is_array());
    for (const auto& t : p["tasks"]) {
      EXPECT_EQ(t["projectId"], p["id"]);
      EXPECT_EQ(t.size(), 4u) << t;
    }
  }
  EXPECT_EQ(api().get("/api/v1/projects?scope=mine&trackable=false", token).json["projects"].size(),
            4u);
  EXPECT_EQ(api().get("/api/v1/projects?scope=ours", token).status, 400);

  const std::string project = projects[2]["id"];
  struct Case {
    const char* what;
    std::string project;
    Json body;
    int status;
  };
  const Case cases[] = {
      {"blank name", project, {{"name", "   "}}, 422},
      {"name not a string", project, {{"name", 7}}, 400},
      {"unknown project", new_uuid(), {{"name", "Triage"}}, 404},
      {"new task", project, {{"name", "  Triage  "}}, 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply r = api().post("/api/v1/projects/" + c.project + "/tasks", c.body, token);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 201) {
      EXPECT_EQ(r.json["task"]["name"], "Triage");
      EXPECT_EQ(r.json["task"]["projectId"], project);
    }
  }
  const Json again = api().get("/api/v1/projects?scope=mine&trackable=true", token).json;
  EXPECT_EQ(again["projects"][2]["tasks"].back()["name"], "Triage");
}

TEST_F(Catalog, UpdatesOfferOnlyANewerRelease) {
  const std::string path = "/api/v1/agent/updates/linux/x86_64/";
  EXPECT_EQ(api().get(path + "1.3.0").status, 204);
  ASSERT_EQ(api()
                .post("/__admin/release", {{"version", "1.4.0"},
                                           {"notes", "Faster uploads"},
                                           {"signature", "dW50cnVzdGVkIGNvbW1lbnQ="}})
                .status,
            200);
  ASSERT_EQ(api()
                .put_bytes(api().url() + "/__admin/release/artifact", "ELF-bytes",
                           {{"Content-Type", "application/octet-stream"}})
                .status,
            200);
  struct Case {
    const char* current;
    int status;
  };
  for (const Case c :
       {Case{"1.3.0", 200}, Case{"v1.3.9", 200}, Case{"1.4.0", 204}, Case{"2.0.0", 204}}) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(api().get(path + c.current).status, c.status);
  }
  const Reply offer = api().get(path + "1.3.0");
  EXPECT_EQ(offer.json["version"], "1.4.0");
  EXPECT_EQ(offer.json["notes"], "Faster uploads");
  EXPECT_TRUE(offer.json["pub_date"].is_string());
  EXPECT_EQ(offer.json["signature"], "dW50cnVzdGVkIGNvbW1lbnQ=");
  const std::string url = offer.json["url"];
  ASSERT_EQ(url.rfind(api().url(), 0), 0u) << url;
  const Reply download = api().get(url.substr(api().url().size()));
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, "ELF-bytes");
}

}  // namespace
}  // namespace quorvel::test
