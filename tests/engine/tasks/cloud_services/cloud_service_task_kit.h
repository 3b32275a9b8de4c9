// The fixture of the cloud-service task tests: the cloud road's started
// engine against the stand-in cloud with a family's fixture, signed in
// without a business token, and the one result of a posted request (on
// appout or on internal-appout).
#pragma once
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <functional>
#include <string>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"

namespace servicetaskkit {

// The default fixture with the service routes and the recorded events;
// edit (when given) changes the merged document first, for a test's own
// rows.
inline std::string ServicesWithEvents(const std::function<void(cJSON* root)>& edit = nullptr) {
  cJSON* root = cJSON_Parse(cloudpeer::DefaultFixtureWith("services").c_str());
  cJSON* events = cJSON_Parse(kit::CloudPeer::FixtureText("storage_events").c_str());
  std::string out;
  if (root != nullptr && events != nullptr) {
    cJSON_AddItemToObject(root, "cloudEvents", cJSON_DetachItemFromObject(events, "cloudEvents"));
    if (edit) edit(root);
    char* text = cJSON_PrintUnformatted(root);
    out = text != nullptr ? text : "";
    cJSON_free(text);
  }
  cJSON_Delete(root);
  cJSON_Delete(events);
  return out;
}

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
  // The one result of a request posted with its result to internal-appout:
  // taken from that queue, and none reached appout (id read after the
  // request function wrote it).
  QZMESSAGE InternalFinal(int32_t posted, const uint32_t& id, int ms = 40000) {
    EXPECT_EQ(posted, 0);
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_TRUE(kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, &m, ctx->GetAppOutQueue(1)) == 0; }, ms))
        << "no result on internal-appout for " << id;
    EXPECT_TRUE(MessagesOf(id).empty());
    return m;
  }
};

}  // namespace servicetaskkit
