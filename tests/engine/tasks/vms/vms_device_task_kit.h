// Helpers of the VMS device conversion suites: results taken from
// internal-appout (where the conversion tasks post) while the engine's
// manual clock moves on in steps, and plain copies of the listed device
// records taken under the device-list lock.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"
#include "tests/kit/eventually.h"

namespace vmsdevkit {

// What the suites compare of a listed record (the password only as a
// match, so that no secret reaches a test's output).
struct Listed {
  int64_t deviceId = 0;
  std::string alias, channelName, cloudDeviceId, devModel, swVersion, hwVersion, mac, username;
  std::string vmsName, siteUtc, organizationId, appServerUrl, serverAddress, relayHttpUrl, relayHttpsUrl, ip;
  bool passwordMatches = false;
  int32_t channelId = 0, kind = 0, subType = 0, capability = 0, inCloud = 0, online = 0, packageStatus = 0;
  int32_t parentOnline = 0, viaServer = 0, vmsTag = 0, moduleSpecMissing = 0, videoPort = 0, channels = 0;
  int64_t regionKey = 0, parentDeviceId = 0, parentSiteId = 0;
  ModuleSpecInfo moduleSpec{};  // the module document for channel -1
  MotorCapabilityInfo motor{};
  int32_t mediaEncrypt = 0, msgPush = 0;
  int32_t refs = 0;
};

class VmsDeviceTasks : public vmskit::VmsTasks {
 protected:
  // The one result of id on internal-appout; with the manual clock set the
  // clock moves stepMs at a time, each step after a quarter second
  // without the result.
  QZMESSAGE InternalResultOf(uint32_t id, uint64_t stepMs = 0, int steps = 0) {
    QZMESSAGE m;
    QZMessageClear(&m);
    RecordQueue* q = ctx->GetAppOutQueue(1);
    bool seen = false;
    for (int i = 0; i <= steps && !seen; ++i) {
      if (i > 0) PlatClockAdvanceMs(stepMs);
      seen = kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, &m, q) == 0; }, i == steps ? 20000 : 250);
    }
    EXPECT_TRUE(seen) << "no result for " << id;
    // Exactly one: nothing more of the id comes.
    QZMESSAGE again;
    EXPECT_NE(0, IPCUtils::WaitForResult(id, 0, &again, q));
    return m;
  }
  // The listed records of region key (any list), in list order.
  std::vector<Listed> ListedOf(int64_t key, const char* password = nullptr) {
    std::vector<Listed> out;
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    EXPECT_EQ(0, lists->Lock());
    IPCDEVICELIST* list = lists->GetDeviceList();
    for (int32_t i = 0; i < list->Count(); ++i) {
      IPCDEVICE* d = list->Get(i);
      if (d == nullptr || d->GetBasicInfo()->vmsRegionKey != key) continue;
      out.push_back(Copy(d, password));
    }
    lists->Unlock();
    return out;
  }
  static Listed Copy(IPCDEVICE* d, const char* password) {
    const IPCDeviceBasicInfo* b = d->GetBasicInfo();
    Listed l;
    l.deviceId = d->GetDeviceID();
    l.alias = d->GetAlias();
    l.channelName = d->GetChannelName();
    l.cloudDeviceId = d->GetCloudDeviceID();
    l.devModel = d->GetDevModel();
    l.swVersion = d->GetSwVersion();
    l.hwVersion = d->GetHwVersion();
    l.mac = d->GetMac();
    l.username = d->GetUsername();
    l.passwordMatches = password != nullptr && std::string(password) == d->GetPassword();
    l.vmsName = b->vmsNameText;
    l.siteUtc = b->siteUtc;
    l.organizationId = b->organizationId;
    l.appServerUrl = d->GetAppServerUrl();
    l.serverAddress = d->GetServerAddress();
    l.relayHttpUrl = d->GetRelayHttpUrl();
    l.relayHttpsUrl = d->GetRelayHttpsUrl();
    l.ip = d->GetIP();
    l.channelId = d->GetChannelID();
    l.kind = d->GetDeviceType();
    l.subType = d->GetSubType();
    l.capability = d->GetCapability();
    l.inCloud = d->IsInList(IPC_LIST_CLOUD);
    l.online = d->IsOnline(IPC_LIST_CLOUD);
    l.packageStatus = b->packageStatus;
    l.parentOnline = b->parentOnline;
    l.viaServer = b->viaServer;
    l.vmsTag = d->GetVmsTag();
    l.moduleSpecMissing = b->moduleSpecMissing;
    l.videoPort = b->videoPort;
    l.channels = d->GetChannelList()->Count();
    l.regionKey = b->vmsRegionKey;
    l.parentDeviceId = b->parentDeviceId;
    l.parentSiteId = b->parentSiteId;
    const ModuleSpecInfo* moduleSpec = d->GetModuleSpec(-1);
    if (moduleSpec != nullptr) l.moduleSpec = *moduleSpec;
    l.motor = *d->GetMotorCapability();
    l.mediaEncrypt = d->GetMediaEncryptSwitch();
    l.msgPush = d->GetDeviceMsgPushEnabled();
    l.refs = d->GetRefCount();
    return l;
  }
  using Post = std::function<int32_t(uint32_t*)>;
  // The failures every conversion task meets, each with its one result and
  // nothing of region key listed: a cancel while the answer is on its way,
  // no answer within the task's time (the manual clock moved stepMs six
  // times), the server's refusal and a lapsed session (their codes as
  // sub-codes).
  void ExpectFailuresMergeNothing(const std::string& comm, const Post& post, int64_t key, uint64_t stepMs) {
    const std::string rule = "{\"rules\": [{\"comm\": \"" + comm + "\", ";
    // A cancel while the answer is on its way.
    ASSERT_TRUE(cloud.SetFaults(rule + "\"fault\": \"hold\", \"ms\": 60000}]}"));
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, post(&id));
    ASSERT_TRUE(kit::Eventually([&] { return Of(comm).size() == 1; }, 20000));
    ASSERT_EQ(0, ctx->CancelExecutorTask(id));
    EXPECT_EQ(IPC_ERR_CANCELLED, InternalResultOf(id).iParam0);
    EXPECT_TRUE(ListedOf(key).empty());
    // No answer within the task's time.
    PlatClockSetManual(1);
    ASSERT_EQ(IPC_OK, post(&id));
    ASSERT_TRUE(kit::Eventually([&] { return Of(comm).size() == 2; }, 20000));
    QZMESSAGE m = InternalResultOf(id, stepMs, 6);
    EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
    EXPECT_TRUE(ListedOf(key).empty());
    // The server's refusal, then a lapsed session (which signs the engine
    // out, so it comes last).
    struct Case {
      const char* fault;
      int32_t subCode;
    } cases[] = {{"\"fault\": \"error\", \"code\": -30601}]}", -30601},
                 {"\"fault\": \"session_expired\"}]}", -20651}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.fault);
      ASSERT_TRUE(cloud.SetFaults(rule + c.fault));
      ASSERT_EQ(IPC_OK, post(&id));
      m = InternalResultOf(id);
      EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
      EXPECT_EQ(c.subCode, SubCode(m));
      EXPECT_TRUE(ListedOf(key).empty());
    }
  }
  // The host of the default cloud object, which converted devices take as
  // their app server.
  std::string CloudHost() {
    char host[256] = "";
    ctx->GetDefaultCloudComm()->GetHost(host, sizeof(host));
    return host;
  }
};

}  // namespace vmsdevkit
