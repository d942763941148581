#include <gtest/gtest.h>

#include "sim_driver.hpp"
#include "store/store_test_support.hpp"

namespace quorvel::test {
namespace {

// The simulator in-process, with its output lines collected.
struct Sim {
  TempDir dir;
  std::vector<Json> lines;
  sim::SimDriver driver;

  explicit Sim(sim::EventFilter filter = sim::EventFilter::All)
      : driver(dir.path(), 1'800'000'000'000, filter, [this](const std::string& l) { lines.push_back(Json::parse(l)); }) {
    EXPECT_EQ(driver.start(), std::nullopt);
  }

  // Sends one request and returns its reply (the last line it printed).
  Json send(const Json& request) {
    lines.clear();
    driver.handle_line(request.dump());
    if (lines.empty()) {
      ADD_FAILURE() << "no reply to " << request.dump();
      return Json();
    }
    return lines.back();
  }

  std::size_t count_events(const std::string& name) const {
    std::size_t n = 0;
    for (const Json& l : lines) n += l.contains("event") && l["event"] == name;
    return n;
  }
};

TEST(SimTest, GetStateAnswersTheSignedOutSnapshot) {
  Sim sim;
  const Json reply = sim.send({{"id", 1}, {"cmd", "get_state"}, {"args", Json::object()}});
  EXPECT_EQ(reply["id"], 1);
  ASSERT_TRUE(reply.contains("ok"));
  EXPECT_EQ(reply["ok"]["signedIn"], false);
  EXPECT_EQ(reply["ok"]["platform"], "linux");
  EXPECT_EQ(reply["ok"]["agentVersion"], "1.3.0");
  // The simulated desktop delivers input, so monitoring counts as running.
  EXPECT_EQ(reply["ok"]["inputMonitoring"]["available"], true);
}

TEST(SimTest, BadArgumentsGetThePlainStringError) {
  Sim sim;
  const Json reply = sim.send({{"id", 2}, {"cmd", "start_timer"}, {"args", {{"projectId", 7}}}});
  ASSERT_TRUE(reply.contains("error"));
  EXPECT_TRUE(reply["error"].is_string());
  EXPECT_TRUE(sim.send({{"id", 3}, {"cmd", "no_such_command"}})["error"].is_string());
  EXPECT_TRUE(sim.send({{"id", 4}, {"sim", "advance"}, {"seconds", "ten"}})["error"].is_string());
}

TEST(SimTest, TicksEverySecondSignedOutAndSkipsMissedOnes) {
  Sim sim;
  Json reply = sim.send({{"id", 1}, {"sim", "advance"}, {"seconds", 5}});
  EXPECT_EQ(reply["ok"]["wallMs"], 1'800'000'005'000);
  EXPECT_EQ(sim.count_events("quorvel://tick"), 5u);

  // An hour asleep: one tick on waking, not a burst of 3600.
  sim.send({{"id", 2}, {"sim", "suspend"}, {"seconds", 3600}});
  reply = sim.send({{"id", 3}, {"sim", "advance"}, {"seconds", 0.5}});
  EXPECT_EQ(sim.count_events("quorvel://tick"), 1u);
  reply = sim.send({{"id", 4}, {"sim", "advance"}, {"seconds", 2}});
  EXPECT_EQ(sim.count_events("quorvel://tick"), 2u);
}

TEST(SimTest, EventFilterHidesTicks) {
  Sim sim(sim::EventFilter::NoTick);
  sim.send({{"id", 1}, {"sim", "advance"}, {"seconds", 3}});
  EXPECT_EQ(sim.count_events("quorvel://tick"), 0u);
}

TEST(SimTest, RestartKeepsTheDeviceIdentity) {
  Sim sim;
  auto device_id = [&] {
    auto store = open_store(sim.dir / "quorvel-queue.sqlite3");
    return store->kv_get("device_id").value();
  };
  const auto before = device_id();
  ASSERT_TRUE(before.has_value());
  EXPECT_TRUE(sim.send({{"id", 1}, {"sim", "restart"}, {"clean", false}}).contains("ok"));
  EXPECT_TRUE(sim.send({{"id", 2}, {"sim", "restart"}, {"clean", true}}).contains("ok"));
  EXPECT_EQ(device_id(), before);
  EXPECT_EQ(sim.send({{"id", 3}, {"cmd", "get_state"}})["ok"]["signedIn"], false);
}

TEST(SimTest, HostFactsReachTheSnapshot) {
  Sim sim;
  sim.send({{"id", 1}, {"sim", "autostart"}, {"enabled", nullptr}});
  EXPECT_TRUE(sim.send({{"id", 2}, {"cmd", "get_state"}})["ok"]["autostart"].is_null());
  sim.send({{"id", 3}, {"sim", "autostart"}, {"enabled", true}});
  EXPECT_EQ(sim.send({{"id", 4}, {"cmd", "get_state"}})["ok"]["autostart"], true);
}

}  // namespace
}  // namespace quorvel::test
