// orvex-test-label: tsan
// One VMS device by its id and one page of a site's devices converted into
// the cloud device list, end to end against the stand-in VMS server through
// the app context: the records read back under the device-list lock
// compare with the server's table as the conversion names them (the maker
// rule, versions, module document or the made-up one, a recorder channel's
// channels, the address); converting again updates the record in place;
// each failure gives its one result and merges nothing.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device_list.h"
#include "engine/tasks/vms/ipc_vms_device_tasks.h"
#include "tests/kit/peers/cloud_peer.h"
#include "tests/engine/tasks/vms/vms_device_task_kit.h"

namespace vms_device_fetch_test {

class VmsDeviceFetch : public vmsdevkit::VmsDeviceTasks {
 protected:
  QZMESSAGE ById(int64_t deviceId) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->VMSReqDeviceByDeviceId(&id, "org-1", deviceId));
    return InternalResultOf(id);
  }
  QZMESSAGE Page(int32_t number) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->VMSReqDevicePassthrough(&id, "org-1", 7, number));
    return InternalResultOf(id);
  }
  // The listed record of a VMS device id (site 7).
  vmsdevkit::Listed One(int64_t deviceId, const char* password = nullptr) {
    for (const vmsdevkit::Listed& l : ListedOf(7, password)) {
      if (l.deviceId == deviceId) return l;
    }
    ADD_FAILURE() << "not listed: " << deviceId;
    return vmsdevkit::Listed();
  }
  int32_t ChannelAdded(int64_t deviceId, int32_t position, std::string* name) {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    EXPECT_EQ(0, lists->Lock());
    IPCDEVICE* d = lists->GetDeviceList()->FindByKey(nullptr, DeviceKey{deviceId, IPC_LIST_ALL, -1}, true);
    IPCChannel* c = d != nullptr ? d->GetChannelList()->Get(position) : nullptr;
    int32_t added = c != nullptr ? c->IsAdded() + 2 * c->GetOnline() : -1;
    if (c != nullptr) *name = c->GetName();
    lists->Unlock();
    return added;
  }
};

TEST_F(VmsDeviceFetch, OneDeviceByItsIdAsTheServerGivesIt) {
  QZMESSAGE m = ById(601);
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(601, m.llParam);  // type 1: the VMS device id
  ASSERT_EQ(1u, Of("getDeviceDetails").size());
  EXPECT_EQ("/api/v1/app/vms/org-1/devices/getDeviceDetails", Of("getDeviceDetails")[0].path);
  vmsdevkit::Listed a = One(601, "Device-pass-601");
  EXPECT_EQ("Entrance camera", a.alias);  // newDeviceName
  EXPECT_EQ("Channel 1", a.channelName);
  EXPECT_EQ("D601", a.cloudDeviceId);
  EXPECT_EQ("C100", a.devModel);
  EXPECT_EQ("V2.0.1", a.swVersion);
  EXPECT_EQ("H2.0", a.hwVersion);
  EXPECT_EQ(IPC_KIND_CAMERA, a.kind);
  EXPECT_EQ(1, a.inCloud);
  EXPECT_EQ(1, a.online);
  EXPECT_EQ("admin", a.username);
  EXPECT_TRUE(a.passwordMatches);
  EXPECT_EQ("UTC+01:00", a.siteUtc);
  EXPECT_EQ(1, a.packageStatus);
  EXPECT_EQ("org-1", a.organizationId);
  EXPECT_EQ(7, a.regionKey);  // the record's siteId
  EXPECT_EQ(0, a.vmsTag);     // no page
  // The device's own module document.
  EXPECT_EQ(0, a.moduleSpecMissing);
  EXPECT_EQ(1, a.moduleSpec.max_channels);
  EXPECT_EQ(1, a.moduleSpec.change_password);
  EXPECT_EQ(7, a.moduleSpec.playback);
  EXPECT_EQ(1, a.channels);
  // Capability groups its module document names: the motor as the server's
  // table gives it; media encryption "on". (The listed record keeps its
  // own loaded flags through the copy, as every stored record does.)
  EXPECT_EQ(-1800, a.motor.x_coord_min);
  EXPECT_EQ(1800, a.motor.x_coord_max);
  EXPECT_EQ(-450, a.motor.y_coord_min);
  EXPECT_EQ(60, a.motor.x_max_speed);
  EXPECT_EQ(12, a.motor.picture_number);
  EXPECT_EQ(1, a.mediaEncrypt);
  // The message-push group is the cloud list's only; the conversion
  // belongs to no list.
  EXPECT_EQ(0, a.msgPush);
  // Through the server, relayed at the device manager's address.
  EXPECT_EQ(1, a.viaServer);
  EXPECT_EQ(CloudHost() + ":" + std::to_string(cloud.Port()), a.serverAddress);
  EXPECT_EQ("http://dm.cloud.test:443", a.relayHttpUrl);
  EXPECT_EQ("https://dm.cloud.test:443", a.relayHttpsUrl);
}

TEST_F(VmsDeviceFetch, TheConversionRulesRecordByRecord) {
  // A channel of a recorder: the camera's list reaches up to its channel,
  // which alone is added, online and named after the device.
  ASSERT_EQ(IPC_OK, ById(603).iParam0);
  vmsdevkit::Listed ch = One(603);
  EXPECT_EQ(602, ch.parentDeviceId);
  EXPECT_EQ(7, ch.parentSiteId);
  EXPECT_EQ(1, ch.parentOnline);
  EXPECT_EQ(2, ch.moduleSpec.max_channels);
  EXPECT_EQ(2, ch.channels);
  std::string name;
  EXPECT_EQ(3, ChannelAdded(603, 1, &name));
  EXPECT_EQ("Yard", name);
  EXPECT_EQ(-1, ChannelAdded(603, 2, &name));

  // A recorder channel whose module document the server does not give: the
  // made-up one.
  ASSERT_EQ(IPC_OK, ById(604).iParam0);
  vmsdevkit::Listed made = One(604);
  EXPECT_EQ(1, made.moduleSpecMissing);
  EXPECT_EQ(1, made.moduleSpec.change_password);
  EXPECT_EQ(7, made.moduleSpec.preview);
  EXPECT_EQ(7, made.moduleSpec.playback);
  EXPECT_STREQ("1.0", made.moduleSpec.streaming_support_versions[0]);
  EXPECT_EQ(1, made.moduleSpec.streaming_count);
  EXPECT_STREQ("1.3", made.moduleSpec.relay_support_versions[0]);
  EXPECT_EQ(1, made.moduleSpec.relay_count);
  EXPECT_STREQ("1.1", made.moduleSpec.p2p_support_versions[0]);
  EXPECT_EQ(1, made.moduleSpec.p2p_count);
  EXPECT_EQ(3, made.moduleSpec.max_channels);  // channel 2
  EXPECT_EQ(0, made.online);             // "OFFLINE"
  EXPECT_EQ(0, made.parentOnline);

  // Another maker's device: the task fails, the record keeps only what
  // the server listed.
  QZMESSAGE m = ById(610);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ(IPC_ERR, SubCode(m));
  vmsdevkit::Listed other = One(610);
  EXPECT_EQ("V2.0.1", other.swVersion);  // firmwareVersion
  EXPECT_EQ(0, other.moduleSpec.max_channels);
  EXPECT_EQ(0, other.channels);

  // A device the device manager reaches directly.
  ASSERT_EQ(IPC_OK, ById(611).iParam0);
  vmsdevkit::Listed direct = One(611);
  EXPECT_EQ(0, direct.viaServer);
  EXPECT_EQ("127.0.0.1", direct.ip);
  EXPECT_EQ(8443, direct.videoPort);
}

TEST_F(VmsDeviceFetch, ConvertingTwiceUpdatesTheRecordInPlace) {
  ASSERT_EQ(IPC_OK, ById(601).iParam0);
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(0, lists->Lock());
  IPCDEVICE* first = lists->GetDeviceList()->FindByKey(nullptr, DeviceKey{601, IPC_LIST_ALL, -1}, true);
  ASSERT_NE(nullptr, first);
  IPCDeviceHold held(first);
  first->SetAlias("changed here");
  lists->Unlock();
  ASSERT_EQ(IPC_OK, ById(601).iParam0);
  ASSERT_EQ(0, lists->Lock());
  EXPECT_EQ(first, lists->GetDeviceList()->FindByKey(nullptr, DeviceKey{601, IPC_LIST_ALL, -1}, true));
  EXPECT_STREQ("Entrance camera", held->GetAlias());
  lists->Unlock();
  EXPECT_EQ(1u, ListedOf(7).size());
}

TEST_F(VmsDeviceFetch, APageOfASitesDevices) {
  QZMESSAGE m = Page(3);
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  ASSERT_EQ(1u, Of("getIpcPage").size());
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  EXPECT_EQ(0, lists->GetVMSRegionState()->last);
  EXPECT_EQ(3, lists->GetVMSRegionState()->number);
  // 613 has no MAC: skipped.
  std::vector<vmsdevkit::Listed> l = ListedOf(7);
  ASSERT_EQ(5u, l.size());
  for (const vmsdevkit::Listed& d : l) {
    EXPECT_NE(613, d.deviceId);
    EXPECT_EQ(3, d.vmsTag);
  }
  EXPECT_EQ(1, One(601).capability);  // the low 32 bits of 4294967297
  EXPECT_EQ(3, One(603).capability);

  // Page 4 holds another maker's device (610): the task fails, but every
  // record of the page is still merged. Then page 3 again: page 3's ids are
  // emptied and refilled, page 4's stay; page 0 empties every page of the
  // site first.
  m = Page(4);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ(IPC_ERR, SubCode(m));
  EXPECT_EQ(10u, ListedOf(7).size());
  ASSERT_EQ(IPC_OK, Page(3).iParam0);
  EXPECT_EQ("D601", One(601).cloudDeviceId);
  EXPECT_EQ(4, One(611).vmsTag);
  EXPECT_EQ("D611", One(611).cloudDeviceId);
  ASSERT_EQ(IPC_OK, Page(0).iParam0);
  EXPECT_EQ("", One(601).cloudDeviceId);
  EXPECT_EQ("", One(611).cloudDeviceId);
  EXPECT_EQ("D501", One(501).cloudDeviceId);
}

TEST_F(VmsDeviceFetch, APageOverTheMergeLimitMergesNothing) {
  QZMESSAGE m = Page(5);  // 20 devices
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_TRUE(ListedOf(7).empty());
  ASSERT_EQ(IPC_OK, Page(6).iParam0);  // 19: at the limit
  EXPECT_EQ(19u, ListedOf(7).size());
}

TEST_F(VmsDeviceFetch, FailuresMergeNothing) {
  ExpectFailuresMergeNothing(
      "getDeviceDetails", [this](uint32_t* id) { return ctx->VMSReqDeviceByDeviceId(id, "org-1", 601); }, 7, 6000);
}

// The page task lives a minute, as long as its transport waits, not a
// thousand times as long.
TEST_F(VmsDeviceFetch, ThePageTaskLivesItsMinute) {
  uint32_t id = 0;
  IPCAppVMSDevicePassthroughTask page(&id, ctx.get(), "org-1", 7, 0);
  EXPECT_EQ(60, page.GetTimeout());
  EXPECT_EQ(60, page.GetCommandTimeout());
  IPCAppVMSDeviceByDeviceIdTask one(&id, ctx.get(), "org-1", 601);
  EXPECT_EQ(15, one.GetTimeout());
}

TEST_F(VmsDeviceFetch, APageFailsAsTheOthersWithinItsMinute) {
  ExpectFailuresMergeNothing(
      "getIpcPage", [this](uint32_t* id) { return ctx->VMSReqDevicePassthrough(id, "org-1", 7, 3); }, 7, 11000);
}

TEST_F(VmsDeviceFetch, ArgumentsThatDoNotFitAreRefused) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqDeviceByDeviceId(&id, "", 601));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqDeviceByDeviceId(&id, std::string(128, 'o').c_str(), 601));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqDevicePassthrough(&id, nullptr, 7, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqDevicePassthrough(&id, "org-1", 7, -1));
  EXPECT_TRUE(Of("getDeviceDetails").empty());
  EXPECT_TRUE(Of("getIpcPage").empty());
}

// A test-local row: device 699 as the shared fixture's 601, answered with
// the server's code for a module document it cannot read.
class VmsUnreadableModuleSpec : public VmsDeviceFetch {
 protected:
  std::string SuiteFixture() override {
    std::string text = kit::CloudPeer::FixtureText("vms");
    cJSON* root = cJSON_Parse(text.c_str());
    cJSON* routes = cJSON_GetObjectItemCaseSensitive(root, "vmsRoutes");
    for (cJSON* r = routes != nullptr ? routes->child : nullptr; r != nullptr; r = r->next) {
      const char* comm = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(r, "comm"));
      if (comm == nullptr || std::string(comm) != "getDeviceDetails") continue;
      cJSON* replies = cJSON_GetObjectItemCaseSensitive(r, "replies");
      cJSON* reply = cJSON_Duplicate(cJSON_GetObjectItemCaseSensitive(replies, "601"), 1);
      cJSON_ReplaceItemInObject(reply, "errorCode", cJSON_CreateNumber(-40209));
      cJSON_ReplaceItemInObject(cJSON_GetObjectItemCaseSensitive(reply, "result"), "id", cJSON_CreateNumber(699));
      cJSON_AddItemToObject(replies, "699", reply);
    }
    char* out = cJSON_PrintUnformatted(root);
    std::string fixture = out != nullptr ? out : "";
    cJSON_free(out);
    cJSON_Delete(root);
    return fixture;
  }
};

TEST_F(VmsUnreadableModuleSpec, AModuleSpecTheServerCannotReadIsMadeUp) {
  QZMESSAGE m = ById(699);
  ASSERT_EQ(IPC_OK, m.iParam0) << SubCode(m);
  vmsdevkit::Listed d = One(699);
  EXPECT_EQ(1, d.moduleSpecMissing);
  EXPECT_EQ(1, d.moduleSpec.change_password);
  EXPECT_EQ(7, d.moduleSpec.preview);
  EXPECT_EQ(7, d.moduleSpec.playback);
  EXPECT_STREQ("1.0", d.moduleSpec.streaming_support_versions[0]);
  EXPECT_STREQ("1.3", d.moduleSpec.relay_support_versions[0]);
  EXPECT_STREQ("1.1", d.moduleSpec.p2p_support_versions[0]);
  EXPECT_EQ(1, d.moduleSpec.max_channels);  // a camera of its own
  // Another server code stays a failure.
  EXPECT_EQ(IPC_ERR_SERVER, ById(999).iParam0);
}

}  // namespace vms_device_fetch_test
