// The fixture of the cloud-service task tests: the cloud road's started
// engine against the stand-in cloud with a family's fixture, signed in
// without a business token, and the one result of a posted request.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/context/cloud_service_context.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"

namespace servicetaskkit {

class CloudServiceTaskTest : public loginkit::CloudRoadTest {
 protected:
  // In SetUp: the stand-in with fixture, the engine, the sign-in.
  void StartSignedIn(const std::string& fixture) {
    ASSERT_FALSE(fixture.empty());
    ASSERT_TRUE(cloud.Start(fixture)) << cloud.Error();
    StartEngine();
    ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  }
  // The one result of the request id was posted under (read after the
  // request function wrote it).
  QZMESSAGE Final(int32_t posted, const uint32_t& id, int ms = 40000) {
    EXPECT_EQ(posted, 0);
    QZMESSAGE m = FinalOf(id, ms);
    EXPECT_EQ(MessagesOf(id).size(), 1u);
    return m;
  }
  CloudServiceContext* Store() { return ctx->GetCloudServiceContext(); }
};

}  // namespace servicetaskkit
