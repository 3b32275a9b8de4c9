// orvex-test-label: tsan
// Opening a probation service, moving a service to another device and the
// automatic probation start, end to end through their request functions
// against the stand-in cloud's service routes (fixtures/services.json),
// signed in as the cloud road does it: the requests as the cloud recorded
// them, the channel states the context keeps afterwards (5 beside an opened
// probation of a recorder, 3 where a service moved), the automatic start's
// steps by what the cloud says of the probation, and each failure's result:
// a cloud refusal, an expired business token, an ended session, a time-out
// on the engine's clock and a cancel.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/cloud_services/ipc_auto_start_service_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudprobationtransfer {

const char kCamera[] = "8000000000000000000000000000000000000001";
const char kRecorder[] = "8000000000000000000000000000000000000002";
const char kYard[] = "8000000000000000000000000000000000000003";
const char kUnlisted[] = "8000000000000000000000000000000000000077";
// The state the cloud gives the other channels of an opened probation, and
// the channel a service moved to.
const int32_t kBesideOpened = 5;
const int32_t kMovedHere = 3;
const int32_t kRecorderChannels = 4;

class CloudProbationTransfer : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("services")));
    // The business token first, so that a renewal a test counts is its own.
    int32_t sub = 0;
    ASSERT_EQ(ctx->GetBizToken(&sub), 0);
  }
  void TearDown() override {
    PlatClockSetManual(0);
    servicetaskkit::CloudServiceTaskTest::TearDown();
  }
  // A device of the cloud list: a recorder with its channels, or a camera;
  // of cloud-storage version 2 when storage2 is set.
  void List(int64_t id, const char* cloudId, int32_t kind, bool storage2) {
    IPCDEVICE* d = dlkit::NewDevice(id, IPC_LIST_CLOUD, 1, cloudId);
    d->SetDeviceType(kind);
    if (storage2) snprintf(d->GetOwnModuleSpec()->cloud_storage_version, MODULE_SPEC_TEXT_SIZE, "2.0");
    for (int32_t i = 0; kind == IPC_KIND_RECORDER && i < kRecorderChannels; ++i) {
      IPCChannel* c = new IPCChannel();
      c->SetChannelId(i);
      if (d->GetChannelList()->Append(c) != 0) delete c;
    }
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    ASSERT_EQ(lists->Lock(), 0);
    ASSERT_EQ(lists->GetDeviceList()->Append(d), 0);
    lists->Unlock();
  }
  // The service state the context holds for a channel (-1: none held).
  int32_t StateOf(const char* deviceId, int32_t channel, int32_t kind = 0) {
    QZWCloudServiceInfo_s info = {};
    int32_t present = 0;
    if (Store()->GetChannelServiceInfo(&info, nullptr, nullptr, &present, deviceId, channel, kind) != 0) return -1;
    return present != 0 ? info.state : -1;
  }
  std::vector<std::string> CommsSince(size_t from) {
    std::vector<std::string> out;
    std::vector<kit::CloudRequest> all = cloud.Requests();
    for (size_t i = from; i < all.size(); ++i) {
      if (all[i].api == "service" && all[i].comm != "getBizToken") out.push_back(all[i].comm);
    }
    return out;
  }
};

TEST_F(CloudProbationTransfer, AnOpenedProbationMarksTheRecordersOtherChannels) {
  ASSERT_NO_FATAL_FAILURE(List(0x50C7BF0000D2, kRecorder, IPC_KIND_RECORDER, true));
  ASSERT_NO_FATAL_FAILURE(List(0x50C7BF0000D1, kCamera, IPC_KIND_CAMERA, true));
  uint32_t id = 0;
  // A refusal changes nothing.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "openProbationService", "fault": "error", "code": -83101}]})"));
  QZMESSAGE m = Final(ctx->CloudReqOpenProbationService(&id, kRecorder, 1, 1, 0), id);
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ((int32_t)m.llParam, -83101);
  for (int32_t ch = 0; ch < kRecorderChannels; ++ch) EXPECT_EQ(StateOf(kRecorder, ch), -1) << ch;
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": []})"));

  struct Case {
    const char* device;
    int32_t channel;
    int32_t kind;
    const char* path;
    std::vector<int32_t> states;  // per channel 0..3 afterwards, -1: none
  } const cases[] = {
      {kRecorder, 1, 0, "/qcss/service/v1/openProbationService", {kBesideOpened, -1, kBesideOpened, kBesideOpened}},
      {kRecorder, 2, 1, "/qvss/service/v1/openProbationService", {kBesideOpened, kBesideOpened, -1, kBesideOpened}},
      // A single camera has no other channel; a device not listed is not marked.
      {kCamera, 0, 0, "/qcss/service/v1/openProbationService", {-1, -1, -1, -1}},
      {kUnlisted, 0, 0, "/qcss/service/v1/openProbationService", {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " kind " + std::to_string(c.kind));
    m = Final(ctx->CloudReqOpenProbationService(&id, c.device, c.channel, 1, c.kind), id);
    EXPECT_EQ(m.iParam0, 0);
    const kit::CloudRequest sent = RequestsOf("openProbationService").back();
    EXPECT_EQ(sent.path.find(c.path), 0u) << sent.path;
    EXPECT_EQ(sent.BodyValue("deviceId"), c.device);
    EXPECT_EQ(sent.BodyValue("channelId"), std::to_string(c.channel));
    for (int32_t ch = 0; ch < kRecorderChannels; ++ch) EXPECT_EQ(StateOf(c.device, ch, c.kind), c.states[ch]) << ch;
  }
  EXPECT_EQ(ctx->CloudReqOpenProbationService(&id, nullptr, 0, 0, 0), IPC_ERR_ARGUMENT);
}

TEST_F(CloudProbationTransfer, AMovedServiceMarksTheChannelItWentTo) {
  ASSERT_NO_FATAL_FAILURE(List(0x50C7BF0000D3, kYard, IPC_KIND_CAMERA, true));
  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqStorageTransferService(&id, kCamera, -1, kYard, 2, 0), id);
  EXPECT_EQ(m.iParam0, 0);
  const kit::CloudRequest sent = RequestsOf("transferService").back();
  EXPECT_EQ(sent.path.find("/qcss/service/v1/transferService"), 0u) << sent.path;
  EXPECT_EQ(sent.BodyValue("destDeviceId"), kYard);
  EXPECT_EQ(sent.BodyValue("destChannelId"), "2");
  EXPECT_EQ(sent.BodyValue("sourceDeviceId"), kCamera);
  EXPECT_EQ(sent.BodyValue("sourceChannelId"), "0");
  EXPECT_EQ(StateOf(kYard, 2), kMovedHere);
  EXPECT_EQ(StateOf(kCamera, 0), -1);

  // The share service's path; a destination not listed is not marked.
  m = Final(ctx->CloudReqStorageTransferService(&id, kCamera, 0, kUnlisted, 0, 1), id);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(RequestsOf("transferService").back().path.find("/qvss/service/v1/transferService"), 0u);
  EXPECT_EQ(StateOf(kUnlisted, 0, 1), -1);

  // A refusal (and a session the cloud ended) leaves the channel as it was.
  const char* faults[] = {R"({"rules": [{"comm": "transferService", "fault": "error", "code": -83102}]})",
                          R"({"rules": [{"comm": "transferService", "fault": "session_expired"}]})"};
  for (const char* f : faults) {
    ASSERT_TRUE(cloud.SetFaults(f));
    m = Final(ctx->CloudReqStorageTransferService(&id, kCamera, 0, kYard, 1, 0), id);
    EXPECT_NE(m.iParam0, 0) << f;
    EXPECT_EQ(StateOf(kYard, 1), -1) << f;
  }
  // An expired business token: one renewal, one resend, then the mark.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "transferService", "nth": 1, "fault": "biz_expired"}]})"));
  const size_t tokens = RequestsOf("getBizToken").size(), moves = RequestsOf("transferService").size();
  m = Final(ctx->CloudReqStorageTransferService(&id, kCamera, 0, kYard, 1, 0), id);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(RequestsOf("getBizToken").size() - tokens, 1u);
  EXPECT_EQ(RequestsOf("transferService").size() - moves, 2u);
  EXPECT_EQ(StateOf(kYard, 1), kMovedHere);
  // No answer: the wait runs out on the engine's clock, nothing is marked.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "transferService", "fault": "hold", "ms": 60000}]})"));
  PlatClockSetManual(1);
  const size_t held = RequestsOf("transferService").size();
  ASSERT_EQ(ctx->CloudReqStorageTransferService(&id, kCamera, 0, kYard, 3, 0), 0);
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("transferService").size() > held; }, 20000));
  // The clock moves on until the result comes: the task may stamp its send
  // after the stand-in has recorded the request.
  EXPECT_TRUE(EndsOnManualClock(id, 1000, 40000));
  EXPECT_EQ(FinalOf(id).iParam0, IPC_ERR_TIMEOUT);
  EXPECT_EQ(MessagesOf(id).size(), 1u);
  EXPECT_EQ(StateOf(kYard, 3), -1);
  PlatClockSetManual(0);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": []})"));

  // Refused before anything is sent.
  const size_t before = RequestsOf("transferService").size();
  EXPECT_EQ(ctx->CloudReqStorageTransferService(nullptr, kCamera, 0, kYard, 0, 0), IPC_ERR);
  EXPECT_EQ(ctx->CloudReqStorageTransferService(&id, nullptr, 0, kYard, 0, 0), IPC_ERR);
  EXPECT_EQ(ctx->CloudReqStorageTransferService(&id, kCamera, 0, nullptr, 0, 0), IPC_ERR);
  EXPECT_EQ(ctx->CloudReqStorageGetDevicesForTransfer(nullptr, 0, 0), IPC_ERR);
  EXPECT_EQ(RequestsOf("transferService").size(), before);
}

// A handler task is cancelled while it waits in the handler's queue: it is
// taken out and never runs (no request, no mark, no result); one that runs
// already is not cancelled and ends with its own result.
TEST_F(CloudProbationTransfer, ACancelTakesAQueuedOpenOrTransferOutBeforeItSendsAnything) {
  ASSERT_NO_FATAL_FAILURE(List(0x50C7BF0000D2, kRecorder, IPC_KIND_RECORDER, true));
  ASSERT_NO_FATAL_FAILURE(List(0x50C7BF0000D3, kYard, IPC_KIND_CAMERA, true));
  struct Case {
    const char* name;
    const char* comm;
    std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
    const char* marked;  // the device whose channel 1 the task would mark
  } const cases[] = {
      {"open probation", "openProbationService",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->CloudReqOpenProbationService(id, kRecorder, 2, 1, 0); },
       kRecorder},
      {"transfer", "transferService",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->CloudReqStorageTransferService(id, kCamera, 0, kYard, 1, 0); },
       kYard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A check the cloud holds keeps the handler thread busy.
    ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "checkProbation", "fault": "hold", "ms": 60000}]})"));
    PlatClockSetManual(1);
    const size_t checks = RequestsOf("checkProbation").size(), sent = RequestsOf(c.comm).size();
    uint32_t busy = 0, cancelled = 0;
    ASSERT_EQ(ctx->CloudReqCheckProbation(&busy, kCamera, 0), 0);
    ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("checkProbation").size() > checks; }, 20000));
    ASSERT_EQ(c.post(ctx.get(), &cancelled), 0);
    EXPECT_EQ(ctx->CancelHandlerTasks(&cancelled, 1), 0);
    EXPECT_NE(ctx->CancelHandlerTasks(&busy, 1), 0);
    EXPECT_TRUE(EndsOnManualClock(busy, 1000, 40000));
    EXPECT_EQ(FinalOf(busy).iParam0, IPC_ERR_TIMEOUT);
    PlatClockSetManual(0);
    ASSERT_TRUE(cloud.SetFaults(R"({"rules": []})"));
    // A task posted after it runs once the handler is past the cancelled one.
    uint32_t after = 0;
    EXPECT_EQ(Final(c.post(ctx.get(), &after), after).iParam0, 0);
    EXPECT_EQ(RequestsOf(c.comm).size() - sent, 1u);
    EXPECT_TRUE(MessagesOf(cancelled).empty());
  }
  // Only the tasks that ran marked anything: the recorder's other channels
  // beside the opened one, the yard camera's channel where the service went.
  EXPECT_EQ(StateOf(kRecorder, 1), kBesideOpened);
  EXPECT_EQ(StateOf(kYard, 1), kMovedHere);
}

TEST_F(CloudProbationTransfer, TheAutomaticStartOpensOnlyAProbationNeverUsed) {
  ASSERT_NO_FATAL_FAILURE(List(0x50C7BF0000D1, kCamera, IPC_KIND_CAMERA, true));
  ASSERT_NO_FATAL_FAILURE(List(0x50C7BF0000D3, kYard, IPC_KIND_CAMERA, true));
  ASSERT_NO_FATAL_FAILURE(List(0x50C7BF0000D2, kRecorder, IPC_KIND_RECORDER, false));
  struct Case {
    const char* device;
    int32_t checkFirst;
    std::vector<std::string> comms;
    int64_t opened;
    int32_t probation;  // stored afterwards, -1: not asked
  } const cases[] = {
      // The cloud answers probation false: it was never used, so it opens.
      {kYard, 1, {"checkProbation", "openProbationService", "getServiceInfo"}, 1, 0},
      {kCamera, 1, {"checkProbation", "getServiceInfo"}, 0, 1},
      {kCamera, 0, {"getServiceInfo"}, 0, -1},
      // Not of cloud-storage version 2, or not in the cloud list: no request.
      {kRecorder, 1, {}, 0, -1},
      {kUnlisted, 1, {}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + (c.checkFirst != 0 ? " checked first" : ""));
    const size_t before = cloud.Requests().size();
    uint32_t id = 0;
    QZMESSAGE m = Final(ctx->CloudReqAutoStartService(&id, c.device, -1, c.checkFirst), id);
    EXPECT_EQ(m.iParam0, 0);
    EXPECT_EQ(m.llParam, c.opened);
    EXPECT_EQ(CommsSince(before), c.comms);
    if (c.probation >= 0) {
      EXPECT_EQ(Store()->GetDeviceProbationState(c.device, 0), c.probation);
    }
    if (c.opened != 0) {
      const kit::CloudRequest open = RequestsOf("openProbationService").back();
      EXPECT_EQ(open.path.find("/qcss/service/v1/"), 0u);
      EXPECT_EQ(open.BodyValue("channelId"), "0");
    }
  }
  // It read the channel's service into the context: the yard camera has
  // none yet (state 0, "unprobation").
  QZWCloudServiceInfo_s info = {};
  info.state = -1;
  int32_t present = 0;
  ASSERT_EQ(Store()->GetChannelServiceInfo(&info, nullptr, nullptr, &present, kYard, 0, 0), 0);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(info.state, 0);
  EXPECT_EQ(ctx->CloudReqAutoStartService(nullptr, nullptr, 0, 1), IPC_ERR_ARGUMENT);
}

TEST_F(CloudProbationTransfer, TheAutomaticStartsFailuresEndItWithTheirResult) {
  ASSERT_NO_FATAL_FAILURE(List(0x50C7BF0000D3, kYard, IPC_KIND_CAMERA, true));
  struct Case {
    const char* name;
    const char* faults;
    int32_t code;
    int32_t subCode;
    const char* comm;  // sent kSendsPerStep times, or once after a renewal
    size_t sends;
    size_t renewals;
  } const cases[] = {
      {"a refusal is sent three times", R"({"rules": [{"comm": "openProbationService", "fault": "error", "code": -83103}]})",
       -10, -83103, "openProbationService", 3, 0},
      {"an expiry is renewed once", R"({"rules": [{"comm": "checkProbation", "nth": 1, "fault": "biz_expired"}]})", 0, 0,
       "checkProbation", 2, 1},
      // An ended session is a failed answer like the others: three sends,
      // then the cloud's code of a session that ended, and no renewal.
      {"an ended session", R"({"rules": [{"comm": "checkProbation", "fault": "session_expired"}]})", -10, -20651,
       "checkProbation", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    const size_t sent = RequestsOf(c.comm).size(), tokens = RequestsOf("getBizToken").size();
    uint32_t id = 0;
    QZMESSAGE m = Final(ctx->CloudReqAutoStartService(&id, kYard, 0, 1), id);
    EXPECT_EQ(m.iParam0, c.code);
    EXPECT_EQ((int32_t)m.llParam, c.subCode == 0 ? 1 : c.subCode);  // the opened flag on success
    EXPECT_EQ(RequestsOf(c.comm).size() - sent, c.sends);
    EXPECT_EQ(RequestsOf("getBizToken").size() - tokens, c.renewals);
  }

  // A cloud that never answers: the task's time runs out on the engine's clock.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "checkProbation", "fault": "hold", "ms": 60000}]})"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  const size_t checks = RequestsOf("checkProbation").size();
  ASSERT_EQ(ctx->CloudReqAutoStartService(&id, kYard, 0, 1), 0);
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("checkProbation").size() > checks; }, 20000));
  // The clock moves on until the result comes: the task may stamp its send
  // after the stand-in has recorded the request.
  EXPECT_TRUE(EndsOnManualClock(id, 1000, 40000));
  EXPECT_EQ(FinalOf(id).iParam0, IPC_ERR_TIMEOUT);
  EXPECT_EQ(MessagesOf(id).size(), 1u);

  // A cancelled start posts its one result.
  const size_t held = RequestsOf("checkProbation").size();
  ASSERT_EQ(ctx->CloudReqAutoStartService(&id, kYard, 0, 1), 0);
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("checkProbation").size() > held; }, 20000));
  ASSERT_EQ(ctx->CancelExecutorTask(id), 0);
  EXPECT_EQ(FinalOf(id).iParam0, IPC_ERR_CANCELLED);
  EXPECT_EQ(MessagesOf(id).size(), 1u);
  // The three refused and the one after the renewal; none since.
  EXPECT_EQ(RequestsOf("openProbationService").size(), 4u);
}

}  // namespace cloudprobationtransfer
