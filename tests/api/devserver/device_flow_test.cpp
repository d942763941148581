// The browser sign-in: device code, user code, the approval page and polling.
#include <cctype>
#include <thread>

#include "devserver_fixture.hpp"

namespace quorvel::test {
namespace {

using DeviceFlow = DevServerTest;

const Json kRegistration = {{"deviceId", "0f9d2c4e-5b6a-4d3c-8e1f-2a7b9c0d1e2f"},
                            {"deviceName", "workstation"},
                            {"platform", "linux"},
                            {"agentVersion", "1.3.0"}};

Reply poll(Client& api, const std::string& device_code) {
  return api.post("/api/v1/agent/devices/token", {{"deviceCode", device_code}});
}

// How a pending code gets decided in a case of the table.
enum class Decide { AdminApprove, AdminDeny, PageApprove, PageDecline, LetExpire };

struct Case {
  const char* what;
  Decide decide;
  int final_status;
};

std::string form_encode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

// Submits the approval page's form as a browser would.
Reply submit_page(Client& api, const std::string& user_code, const std::string& password,
                  const char* decision) {
  const std::string form = "user_code=" + form_encode(user_code) +
                           "&email=" + form_encode("demo@quorvel.test") +
                           "&password=" + form_encode(password) + "&decision=" + decision;
  return api.post_raw("/device", form, "application/x-www-form-urlencoded");
}

TEST_F(DeviceFlow, PollingAnswersPerDecision) {
  const Case cases[] = {
      {"approved through the admin API", Decide::AdminApprove, 200},
      {"declined through the admin API", Decide::AdminDeny, 403},
      {"approved on the page", Decide::PageApprove, 200},
      {"declined on the page", Decide::PageDecline, 403},
      {"left to expire", Decide::LetExpire, 410},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    api().scenario({{"deviceCodeExpiresIn", c.decide == Decide::LetExpire ? 1 : 600},
                    {"deviceCodeInterval", 5}});
    const Reply start = api().post("/api/v1/agent/devices/authorize", kRegistration);
    ASSERT_EQ(start.status, 200) << start.body;
    const std::string device_code = start.json["deviceCode"];
    const std::string user_code = start.json["userCode"];
    EXPECT_EQ(start.json["verificationUri"], api().url() + "/device");
    EXPECT_EQ(start.json["verificationUriComplete"],
              api().url() + "/device?user_code=" + user_code);
    EXPECT_EQ(start.json["interval"], 5);

    if (c.decide != Decide::LetExpire) {
      EXPECT_EQ(poll(api(), device_code).status, 428);
      // Asking again at once is too soon for a five-second interval.
      const Reply hurried = poll(api(), device_code);
      EXPECT_EQ(hurried.status, 429);
      EXPECT_EQ(hurried.json["error"]["details"]["interval"], 10);
    }

    switch (c.decide) {
      case Decide::AdminApprove:
        ASSERT_EQ(api().post("/__admin/device-codes/approve", {{"userCode", user_code}}).status,
                  200);
        break;
      case Decide::AdminDeny:
        ASSERT_EQ(api().post("/__admin/device-codes/deny", {{"userCode", user_code}}).status, 200);
        break;
      case Decide::PageApprove:
      case Decide::PageDecline: {
        const Reply page = api().get("/device?user_code=" + user_code);
        ASSERT_EQ(page.status, 200);
        EXPECT_NE(page.body.find("value=\"" + user_code + "\""), std::string::npos);
        const char* decision = c.decide == Decide::PageApprove ? "approve" : "decline";
        EXPECT_EQ(submit_page(api(), user_code, "wrong", decision).status, 401);
        const int undecided = poll(api(), device_code).status;
        EXPECT_TRUE(undecided == 428 || undecided == 429)
            << "a wrong password decided the code: " << undecided;
        EXPECT_EQ(submit_page(api(), user_code, "demo-password", decision).status, 200);
        break;
      }
      case Decide::LetExpire:
        break;
    }

    Reply last = poll(api(), device_code);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (c.decide == Decide::LetExpire && last.status != 410 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      last = poll(api(), device_code);
    }
    EXPECT_EQ(last.status, c.final_status) << last.body;
    if (c.final_status == 200) {
      expect_device_token_response(last.json);
      EXPECT_EQ(last.json["device"]["name"], "workstation");
      EXPECT_EQ(api().get("/api/v1/auth/me", last.json["accessToken"]).status, 200);
      EXPECT_EQ(poll(api(), device_code).status, 410) << "a code signs in only once";
    }
  }
}

TEST_F(DeviceFlow, UnknownCodesAndDisabledBrowserSignIn) {
  const Reply unknown = poll(api(), "qdc_not-a-real-code");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(api().post("/__admin/device-codes/approve", {{"userCode", "BCDF-GHJK"}}).status, 404);

  api().scenario({{"browserSignIn", false}});
  EXPECT_EQ(api().post("/api/v1/agent/devices/authorize", kRegistration).status, 404);
}

}  // namespace
}  // namespace quorvel::test
