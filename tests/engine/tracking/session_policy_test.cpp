// The policy copy a segment records under while a new policy waits for the
// user's acknowledgement.
#include <gtest/gtest.h>

#include "engine/tracking/session_policy.hpp"

namespace quorvel::test {
namespace {

using engine::AgentPolicy;
using engine::AppliedPolicy;
using engine::PolicyState;

PolicyState current(const AgentPolicy& p, bool awaiting_ack) {
  PolicyState s;
  s.policy = p;
  s.policy_version = "v2";
  s.requires_acknowledgement = awaiting_ack;
  return s;
}

TEST(SessionPolicyTest, AStartOrAnAcknowledgedPolicyTakesTheCurrentOneWhole) {
  AgentPolicy now;
  now.screenshot_blur = false;
  now.app_tracking = "APPS_AND_SITES";
  const AppliedPolicy before{AgentPolicy{}, "v1"};
  for (const AppliedPolicy* previous : {static_cast<const AppliedPolicy*>(nullptr), &before}) {
    const AppliedPolicy applied = engine::session_policy(current(now, previous == nullptr), previous);
    EXPECT_EQ(applied.policy, now);
    EXPECT_EQ(applied.version, "v2");
  }
}

TEST(SessionPolicyTest, WhileAwaitingAcknowledgementEachMemberTakesTheStricterSide) {
  AgentPolicy old;
  old.screenshot_blur = false;
  old.record_activity = true;
  old.capture_window_titles = false;
  old.app_tracking = "APPS_AND_SITES";
  old.site_detail = "FULL_URL";
  old.screenshots_per_slot = 5;
  old.screenshots_per_slot_min = 3;
  old.private_apps = {"KeePassXC", "title:*bank*"};
  AgentPolicy next = old;
  next.screenshot_blur = true;             // stricter: taken now
  next.record_activity = false;            // stricter: taken now
  next.capture_window_titles = true;       // looser: waits
  next.app_tracking = "APPS";              // stricter
  next.site_detail = "DOMAIN";             // stricter
  next.screenshots_per_slot = 2;           // fewer
  next.screenshots_per_slot_min = 1;
  next.private_apps = {" keepassxc ", "Signal"};
  next.tracking_enabled = false;           // these come from the current policy as they are
  next.idle_timeout_seconds = 900;
  next.daily_limit_seconds = 3600;

  const AppliedPolicy before{old, "v1"};
  const AppliedPolicy applied = engine::session_policy(current(next, true), &before);
  const AgentPolicy& p = applied.policy;
  EXPECT_TRUE(p.screenshot_blur);
  EXPECT_FALSE(p.record_activity);
  EXPECT_FALSE(p.capture_window_titles);
  EXPECT_EQ(p.app_tracking, "APPS");
  EXPECT_EQ(p.site_detail, "DOMAIN");
  EXPECT_EQ(p.screenshots_per_slot, 2);
  EXPECT_EQ(p.screenshots_per_slot_min, 1);
  EXPECT_EQ(p.private_apps, (std::vector<std::string>{"KeePassXC", "title:*bank*", "Signal"}));
  EXPECT_FALSE(p.tracking_enabled);
  EXPECT_EQ(p.idle_timeout_seconds, 900);
  EXPECT_EQ(p.daily_limit_seconds, 3600);
  // Not what the new policy says member by member: the old version stands.
  EXPECT_EQ(applied.version, "v1");
}

TEST(SessionPolicyTest, AMergeEqualToTheNewPolicyCarriesItsVersion) {
  AgentPolicy old;
  AgentPolicy next = old;
  next.screenshot_blur = true;  // only stricter: the merge is the new policy
  const PolicyState state = current(next, true);
  const AppliedPolicy before{old, "v1"};
  const AppliedPolicy applied = engine::session_policy(state, &before);
  EXPECT_EQ(applied.policy, next);
  EXPECT_EQ(applied.version, "v2");
  // The minimum never exceeds the new maximum.
  old.screenshots_per_slot_min = 4;
  next.screenshots_per_slot = 3;
  next.screenshots_per_slot_min = 3;
  const AppliedPolicy older{old, "v1"};
  const AppliedPolicy capped = engine::session_policy(current(next, true), &older);
  EXPECT_EQ(capped.policy.screenshots_per_slot_min, 3);
}

}  // namespace
}  // namespace quorvel::test
