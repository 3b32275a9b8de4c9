// orvex-test-label: tsan
// The channel-service handler tasks end to end through their request
// functions against the stand-in cloud's service routes and recorded events
// (fixtures/services.json, storage_events.json), signed in as the cloud
// road does it: the probation of a device and of the account, a channel's
// service information in the context, the predicted end and a date's event
// count in the result message, enabling, disabling and starting a service,
// and the first request without a business token renewed once and resent.
#include <gtest/gtest.h>
#include "engine/context/cloud_service_context.h"

#include <string>
#include <vector>

#include "engine/tasks/cloud_services/ipc_cloud_service_command_tasks.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudservicecommands {

const char kCamera[] = "8000000000000000000000000000000000000001";
const char kYard[] = "8000000000000000000000000000000000000003";
const char kCameraService[] = "sv-door-storage-00000000000000000000000000000000000000000000000";

class CloudServiceCommands : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSignedIn(servicetaskkit::ServicesWithEvents())); }
};

TEST_F(CloudServiceCommands, ProbationAndServiceInformationGoToTheContext) {
  uint32_t id = 0;
  // No business token yet: refused once, renewed once, sent once more.
  EXPECT_EQ(Final(ctx->CloudReqCheckProbation(&id, kCamera, 0), id).iParam0, 0);
  EXPECT_EQ(RequestsOf("getBizToken").size(), 1u);
  EXPECT_EQ(RequestsOf("checkProbation").size(), 2u);
  EXPECT_EQ(Store()->GetDeviceProbationState(kCamera, 0), 1);
  EXPECT_EQ(Final(ctx->CloudReqCheckProbation(&id, kYard, 0), id).iParam0, 0);
  EXPECT_EQ(Store()->GetDeviceProbationState(kYard, 0), 0);
  // The account's window service names no device.
  EXPECT_EQ(Final(ctx->CloudReqCheckProbation(&id, nullptr, IPC_SERVICE_KIND_ACCOUNT), id).iParam0, 0);
  EXPECT_EQ(RequestsOf("checkProbation").back().path.find("/qvws/service/v1/"), 0u);
  EXPECT_EQ(RequestsOf("checkProbation").back().body, "{}");
  EXPECT_EQ(Store()->GetProbationState(IPC_SERVICE_KIND_ACCOUNT), 0);

  EXPECT_EQ(Final(ctx->CloudReqGetServiceInfo(&id, kCamera, -1, 0), id).iParam0, 0);
  EXPECT_EQ(RequestsOf("getServiceInfo").back().BodyValue("channelId"), "0");
  QZWCloudServiceInfo_s info = {};
  int64_t remain = 0, end = 0;
  int32_t present = 0;
  ASSERT_EQ(Store()->GetChannelServiceInfo(&info, &remain, &end, &present, kCamera, 0, 0), 0);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(info.state, 1);
  EXPECT_EQ(info.fileDuration, 7);
  EXPECT_STREQ(info.serviceId, kCameraService);
  EXPECT_EQ(end, 4102444800000LL);
  // A device the cloud does not know: the failure, nothing stored.
  EXPECT_NE(Final(ctx->CloudReqGetServiceInfo(&id, "8000000000000000000000000000000000000099", 0, 0), id).iParam0, 0);
}

TEST_F(CloudServiceCommands, ValuesComeInTheResultAndServicesAreSwitched) {
  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqGetPredictEndTime(&id, kCamera, 0, kCameraService), id);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(m.llParam, 4105036800000LL);
  m = Final(ctx->CloudReqGetEventCountOfDate(&id, kCamera, 0, "2026-12-20"), id);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(m.iParam1, 600);
  struct Case {
    int32_t enable;
    const char* comm;
  } cases[] = {{1, "enableService"}, {0, "disableService"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Final(ctx->CloudReqEnableService(&id, kCamera, 0, kCameraService, c.enable), id).iParam0, 0);
    ASSERT_FALSE(RequestsOf(c.comm).empty()) << c.comm;
    EXPECT_EQ(RequestsOf(c.comm).back().BodyValue("serviceId"), kCameraService);
  }
  EXPECT_EQ(Final(ctx->CloudReqStartService(&id, kCamera, 2, kCameraService), id).iParam0, 0);
  EXPECT_EQ(RequestsOf("startService").back().BodyValue("channelId"), "2");
  // A cloud refusal reaches the result with its code.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "startService", "fault": "error", "code": -83001}]})"));
  m = Final(ctx->CloudReqStartService(&id, kCamera, 0, kCameraService), id);
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ((int32_t)m.llParam, -83001);
  EXPECT_EQ(ctx->CloudReqStartService(&id, kCamera, 0, nullptr), IPC_ERR_ARGUMENT);
}

TEST_F(CloudServiceCommands, TheLatestPackageTheCalendarThePagesOfEventsAndTheTransferList) {
  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqGetLatestServiceInfo(&id, kCamera, 0), id);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(m.iParam1, 201);
  EXPECT_EQ(Final(ctx->CloudReqStorageGetEventCalendar(&id, kCamera, 0, "2026-12-01", "2026-12-31"), id).iParam0, 0);
  EXPECT_EQ(Store()->HasEventOnDate(kCamera, 0, "2026-12-20"), 1);
  EXPECT_EQ(Store()->HasEventOnDate(kCamera, 0, "2026-12-19"), 0);
  // The first page starts again; the next goes on from its cursor and
  // appends, in time order.
  EXPECT_EQ(Final(ctx->CloudReqStorageGetEvents(&id, kCamera, 0, 1), id).iParam0, 0);
  EXPECT_EQ(RequestsOf("getEventListByPage").back().BodyValue("startTimestamp"), "-1");
  EXPECT_EQ(Final(ctx->CloudReqStorageGetEvents(&id, kCamera, 0, 0), id).iParam0, 0);
  std::vector<QZWCloudStorageEvent_s> events;
  Store()->CopyCloudStorageEventList(&events, kCamera, 0);
  ASSERT_EQ(events.size(), 20u);
  for (size_t i = 1; i < events.size(); ++i) EXPECT_GT(events[i].timestamp, events[i - 1].timestamp);
  EXPECT_EQ(Final(ctx->CloudReqStorageGetEvents(&id, kCamera, 0, 1), id).iParam0, 0);
  events.clear();
  Store()->CopyCloudStorageEventList(&events, kCamera, 0);
  EXPECT_EQ(events.size(), 10u);
  // 25 devices can take a service: a page of 20, then the rest.
  EXPECT_EQ(Final(ctx->CloudReqStorageGetDevicesForTransfer(&id, 0, 0), id).iParam0, 0);
  EXPECT_EQ(Store()->GetDevicesForTransferTotal(), 20);
  EXPECT_EQ(Final(ctx->CloudReqStorageGetDevicesForTransfer(&id, 1, 0), id).iParam0, 0);
  EXPECT_EQ(RequestsOf("getServiceTransferableDeviceListByPage").back().BodyValue("start"), "20");
  EXPECT_EQ(Store()->GetDevicesForTransferTotal(), 25);
}

TEST_F(CloudServiceCommands, AChannelsPackagesPageByPageWithItsCurrentService) {
  uint32_t id = 0;
  EXPECT_EQ(Final(ctx->CloudReqGetServiceList(&id, kCamera, 0, 1, 0), id).iParam0, 0);
  EXPECT_EQ(Store()->GetChannelServiceTotal(kCamera, 0, 0), 23);
  EXPECT_EQ(Store()->GetChannelServiceState(kCamera, 0, 0), 20);
  EXPECT_EQ(Final(ctx->CloudReqGetServiceList(&id, kCamera, 0, 0, 0), id).iParam0, 0);
  EXPECT_EQ(RequestsOf("getServiceListByPage").back().BodyValue("start"), "20");
  std::vector<QZWCloudServiceInfo_s> services;
  ASSERT_EQ(Store()->CopyChannelServiceList(&services, kCamera, 0, 0), 0);
  EXPECT_EQ(services.size(), 23u);
  // Each page also read the channel's current service.
  EXPECT_EQ(RequestsOf("getServiceInfo").size(), 2u);
  QZWCloudServiceInfo_s info = {};
  ASSERT_EQ(Store()->GetChannelServiceInfo(&info, nullptr, nullptr, nullptr, kCamera, 0, 0), 0);
  EXPECT_STREQ(info.serviceId, kCameraService);
}

}  // namespace cloudservicecommands
