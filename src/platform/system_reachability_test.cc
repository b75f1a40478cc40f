#include "platform/system_reachability.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// What the system itself answers depends on the machine; the override must win over it.
TEST(SystemReachabilityTest, theOverrideFixesTheAnswerAndOtherValuesAreIgnored) {
  EXPECT_TRUE(SystemReachability("online").isReachable());
  EXPECT_FALSE(SystemReachability("offline").isReachable());
  EXPECT_EQ(SystemReachability::parseOverride("Offline"), std::nullopt);
  EXPECT_EQ(SystemReachability::parseOverride(""), std::nullopt);
  SystemReachability system("sometimes");
  EXPECT_EQ(system.isReachable(), SystemReachability().isReachable());
}

}  // namespace
}  // namespace platform
