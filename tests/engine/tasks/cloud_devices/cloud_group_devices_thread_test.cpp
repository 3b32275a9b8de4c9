// orvex-test-label: tsan
// A group's mode change confirmed by the cloud reaches the group's devices
// themselves: the stand-in devices of the groups account stand behind the
// stand-in cloud's passthrough, and what each one received is read from its
// own record. A recorder of the group whose device-level message push is
// off is told to switch it on when the new mode pushes a channel's
// messages; a device outside the group, or of a group whose change the
// cloud refuses, is told nothing.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/tasks/cloud_devices/group_handler_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/cloud_peer.h"
#include "tests/kit/peers/device_peer.h"

namespace groupdevicestest {

using grouphandlertest::GroupHandlerTasks;

const char kDevicePassword[] = "Group-pass-1";

// The stand-in devices of the groups account by their fixture, in the
// order of the cloud list's numbers 11042563100201 and on.
const char* const kDevices[] = {"g201", "g202", "g203", "g204", "g205", "g206"};

class GroupChangesReachDevices : public GroupHandlerTasks {
 protected:
  void BeforeCloud() override {
    for (const char* d : kDevices) devices_.AddDevice(d, std::string("group-") + (d + 1) + ".json");
    ASSERT_TRUE(devices_.Start()) << devices_.Error();
    cloud.SetPeer("device", "127.0.0.1", devices_.Port(kDevices[0]));
  }
  void TearDown() override {
    GroupHandlerTasks::TearDown();
    devices_.Stop();
  }
  // The bodies a device received since the mark that hold part.
  std::vector<std::string> Received(const char* device, const char* part) {
    std::vector<std::string> out;
    std::vector<kit::DeviceRequestSeen> seen = devices_.RequestsOf(device);
    for (size_t i = marks_[device]; i < seen.size(); ++i) {
      if (seen[i].body.find(part) != std::string::npos) out.push_back(seen[i].body);
    }
    return out;
  }
  void Mark() {
    for (const char* d : kDevices) marks_[d] = devices_.RequestsOf(d).size();
  }

  // The cloud list's device Dev(n) held for the caller and logged in over
  // its route (the passthrough); null when either fails.
  IPCDEVICE* LoggedIn(int n) {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->Lock() != 0) return nullptr;
    IPCDEVICE* d =
        IPCDEVICE::Retain(lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, grouphandlertest::Dev(n).c_str()));
    lists->Unlock();
    if (d == nullptr) return nullptr;
    uint32_t id = 0;
    if (ctx->DevReqLogin(&id, d, IPC_LIST_CLOUD, "admin", kDevicePassword, 0, 1, 0) != IPC_OK || One(id).iParam0 != 0) {
      IPCDEVICE::Release(d);
      return nullptr;
    }
    return d;
  }
  // LoggedIn(n) with its module document read: null when either fails.
  IPCDEVICE* Capable(int n) {
    IPCDEVICE* d = LoggedIn(n);
    if (d != nullptr && ReadModuleDocument(d) != 0) {
      IPCDEVICE::Release(d);
      d = nullptr;
    }
    return d;
  }
  // The device's module document into its record, by the engine's own
  // request and reader over the device's route: 0, or the failure.
  int ReadModuleDocument(IPCDEVICE* d) {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->Lock() != 0) return -1;
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(d->GetComm());
    const int sent = ipc != nullptr ? ipc->GetModuleSpec(&answers_.q, DeviceRouteOf(d->GetRouteViaCloud(IPC_LIST_CLOUD, 0), -1, -1)) : -1;
    lists->Unlock();
    RecordQueueHeader h;
    if (sent <= 0 || !e2e::TakeWithin(&answers_, &h) || h.iID != sent || h.iParam0 != 0) return -2;
    if (lists->Lock() != 0) return -1;
    const int read = ipc->OnGetModuleSpec(sent, d->GetModuleSpec(-1), "module_spec", -1, 1);
    lists->Unlock();
    return read;
  }

  // What the last set since the mark that a device itself received (not
  // the passthrough around it) made "enabled" of module.section; "" when
  // no set named it.
  std::string SetTo(const char* device, const char* module, const char* section) {
    std::string value;
    std::vector<kit::DeviceRequestSeen> seen = devices_.RequestsOf(device);
    for (size_t i = marks_[device]; i < seen.size(); ++i) {
      cJSON* body = cJSON_Parse(seen[i].body.c_str());
      const cJSON* item = cJSON_GetObjectItemCaseSensitive(
          cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(body, module), section), "enabled");
      const char* method = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(body, "method"));
      if (method != nullptr && strcmp(method, "set") == 0 && cJSON_IsString(item)) value = item->valuestring;
      cJSON_Delete(body);
    }
    return value;
  }
  // The switches per mode the group fixture gives a device of a group.
  static const cJSON* CameraModes(const cJSON* fixture, const char* group, const char* device) {
    const cJSON* g = nullptr;
    cJSON_ArrayForEach(g, cJSON_GetObjectItemCaseSensitive(fixture, "groups")) {
      if (strcmp(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(g, "deviceGroupId")), group) != 0) continue;
      const cJSON* d = nullptr;
      cJSON_ArrayForEach(d, cJSON_GetObjectItemCaseSensitive(g, "devices")) {
        if (strcmp(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(d, "deviceId")), device) == 0) {
          return cJSON_GetObjectItemCaseSensitive(d, "modes");
        }
      }
    }
    return nullptr;
  }

  // Home switched to mode 2, then 1: the recorder, its module document
  // read, is told its own push on once (it was off) and every channel's
  // message push and alarm as the tree holds them for the new mode.
  void ExpectTheRecorderFollowsEachModeSwitch() {
    IPCDEVICE* recorder = Capable(2);
    ASSERT_NE(nullptr, recorder);
    IPCDEVICE::Release(recorder);
    const std::string device = grouphandlertest::Dev(2);
    for (int mode : {2, 1}) {
      SCOPED_TRACE(mode);
      Mark();
      uint32_t id = 0;
      ASSERT_EQ(0, ctx->CloudReqUpdateModeForDeviceGroup(&id, "g-home", mode));
      QZMESSAGE m = One(id);
      ASSERT_EQ(0, m.iParam0) << TextOf(m);
      // Mode 2 pushes the channels' messages while the recorder's own push
      // is off; once on, it is not sent again.
      EXPECT_EQ(mode == 2 ? 1u : 0u, Received("g202", "device_msg_push_info").size());
      EXPECT_EQ(mode == 2 ? "on" : "", SetTo("g202", "msg_push", "device_msg_push_info"));
      for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const std::string n = std::to_string(k + 1);
        const int push = TreeSwitch("g-home", device, k, 0, mode);
        const int alarm = TreeSwitch("g-home", device, k, 1, mode);
        ASSERT_GE(push, 0);
        EXPECT_EQ(push != 0 ? "on" : "off", SetTo("g202", "msg_push", ("chn" + n + "_msg_push_info").c_str()));
        EXPECT_EQ(alarm != 0 ? "on" : "off", SetTo("g202", "msg_alarm", ("chn" + n + "_msg_alarm_info").c_str()));
      }
    }
  }

  kit::DevicePeer devices_;
  e2e::Queue answers_;
  std::map<std::string, size_t> marks_;
};

TEST_F(GroupChangesReachDevices, AModeSwitchTellsTheGroupsRecordersAndNoOneElse) {
  IPCAPPCONTEXT* c = ctx.get();
  uint32_t id = 0;
  // A refused switch tells no device anything.
  Mark();
  ASSERT_EQ(0, c->CloudReqUpdateModeForDeviceGroup(&id, "g-locked", 2));
  EXPECT_EQ(-10, One(id).iParam0);
  for (const char* d : kDevices) EXPECT_TRUE(Received(d, "\"set\"").empty()) << d;

  // Home (the camera 201 and the recorder 202) to mode 2, which pushes every
  // channel's messages of the recorder: its own switch, off, goes on.
  Mark();
  ASSERT_EQ(0, c->CloudReqUpdateModeForDeviceGroup(&id, "g-home", 2));
  QZMESSAGE m = One(id);
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_NE(std::string::npos, Tree().find("g-home Home mode 2\n")) << Tree();
  const std::vector<std::string> told = Received("g202", "device_msg_push_info");
  ASSERT_EQ(1u, told.size()) << "the recorder of the group is told once";
  EXPECT_NE(std::string::npos, told[0].find("\"set\"")) << "a set, not a read";
  EXPECT_NE(std::string::npos, told[0].find("\"on\"")) << "its device-level push switched on";
  for (const char* d : {"g203", "g204", "g205", "g206"}) {
    EXPECT_TRUE(Received(d, "\"set\"").empty()) << d << " is not in the group";
  }
}

// The camera of Home, its module document read from it (through the
// passthrough, by the engine's own request and reader), is set to the
// switches of each mode the group switches to: its message push, alarm and
// lens mask follow the mode's alarmSwitch, cameraAlarmSwitch and
// videoBlockSwitch as the cloud's group fixture holds them; a switch
// change of the active mode sets only the switch it names.
TEST_F(GroupChangesReachDevices, AModeSwitchSetsTheCamerasSwitchesOfTheNewMode) {
  IPCAPPCONTEXT* c = ctx.get();
  IPCDEVICE* camera = Capable(1);
  ASSERT_NE(nullptr, camera);
  IPCDEVICE::Release(camera);
  uint32_t id = 0;
  QZMESSAGE m;

  cJSON* groups = cJSON_Parse(kit::CloudPeer::FixtureText("groups").c_str());
  const cJSON* modes = CameraModes(groups, "g-home", grouphandlertest::Dev(1).c_str());
  ASSERT_NE(nullptr, modes);
  const struct Switch {
    const char* fixtureKey;
    const char* module;
    const char* section;
  } switches[] = {
      {"alarmSwitch", "msg_push", "chn1_msg_push_info"},
      {"cameraAlarmSwitch", "msg_alarm", "chn1_msg_alarm_info"},
      {"videoBlockSwitch", "lens_mask", "lens_mask_info"},
  };
  for (int mode : {2, 1}) {
    SCOPED_TRACE(mode);
    Mark();
    ASSERT_EQ(0, c->CloudReqUpdateModeForDeviceGroup(&id, "g-home", mode));
    m = One(id);
    ASSERT_EQ(0, m.iParam0) << TextOf(m);
    const cJSON* want = cJSON_GetObjectItemCaseSensitive(modes, std::to_string(mode).c_str());
    for (const Switch& k : switches) {
      const char* bit = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(want, k.fixtureKey));
      ASSERT_NE(nullptr, bit) << k.fixtureKey;
      EXPECT_EQ(bit[0] == '1' ? "on" : "off", SetTo("g201", k.module, k.section)) << k.fixtureKey;
    }
  }
  cJSON_Delete(groups);

  // A switch change of the active mode (1 now) sets what it names and
  // nothing else; one of the other mode is kept in the tree only.
  const struct Change {
    int mode;
    const char* push;
    const char* alarm;
    const char* lens;
  } changes[] = {{1, "", "on", ""}, {2, "", "", ""}};
  for (const Change& k : changes) {
    SCOPED_TRACE(k.mode);
    QZWDEVICEGROUPDEVICEINFO_s entry[] = {grouphandlertest::Entry(grouphandlertest::Dev(1), "1", "", "", "1", "")};
    Mark();
    ASSERT_EQ(0, c->CloudReqUpdateDeviceAlarmConfig(&id, "g-home", k.mode, QZW_ALARM_SWITCH_CAMERA, entry, 1));
    m = One(id);
    ASSERT_EQ(0, m.iParam0) << TextOf(m);
    EXPECT_EQ(k.push, SetTo("g201", "msg_push", "chn1_msg_push_info"));
    EXPECT_EQ(k.alarm, SetTo("g201", "msg_alarm", "chn1_msg_alarm_info"));
    EXPECT_EQ(k.lens, SetTo("g201", "lens_mask", "lens_mask_info"));
  }
}

// The recorder of Home, its module document read from it as above: each
// mode switch sets every channel's message push and alarm as the group's
// tree holds them for that channel and the new mode, after its own
// device-level push, which was off, is switched on.
TEST_F(GroupChangesReachDevices, AModeSwitchSetsEachChannelOfTheRecorderAsTheTreeHoldsIt) {
  ASSERT_NO_FATAL_FAILURE(ExpectTheRecorderFollowsEachModeSwitch());
}

// The same when the tree holds the recorder's channels apart (another
// device's node between them) and out of channel order: the switch tells
// the recorder once, each channel as its own node holds it.
TEST_F(GroupChangesReachDevices, ARecorderWhoseChannelsTheTreeHoldsApartIsToldEachChannel) {
  const std::string recorder = grouphandlertest::Dev(2);
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(0, lists->LockGroups());
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  IPCGroupTreeNode* home = root != nullptr ? root->FindGroup("g-home", false) : nullptr;
  bool moved = home != nullptr;
  // Behind the others in turn: the camera, then the recorder's channels 0
  // and 2.
  const struct {
    std::string device;
    int channel;
  } toTheEnd[] = {{grouphandlertest::Dev(1), -2}, {recorder, 0}, {recorder, 2}};
  for (const auto& n : toTheEnd) {
    IPCGroupTreeNode* node = nullptr;
    for (int32_t i = 0; moved && node == nullptr && i < home->ChildCount(); ++i) {
      const IPCGroupDeviceInfo* d = home->ChildAt(i)->GetDeviceInfo();
      if (d != nullptr && n.device == d->deviceId && (n.channel == -2 || d->channel == n.channel)) {
        node = home->ChildAt(i);
      }
    }
    IPCGroupTreeNode* taken = node != nullptr ? home->FindChild(node) : nullptr;
    moved = moved && taken != nullptr && home->AppendChild(taken) == 0;
  }
  lists->UnlockGroups();
  ASSERT_TRUE(moved) << Tree();
  // The tree's lines name a device by its last three digits.
  const std::string order = GroupPart(Tree(false), "g-home");
  const size_t camera = order.find(grouphandlertest::Dev(1).substr(37) + "/");
  const size_t first = order.find(recorder.substr(37) + "/0");
  const size_t third = order.find(recorder.substr(37) + "/2");
  ASSERT_LT(third, std::string::npos) << order;
  ASSERT_LT(camera, first) << order;
  ASSERT_LT(first, third) << order;
  ASSERT_NO_FATAL_FAILURE(ExpectTheRecorderFollowsEachModeSwitch());
}

// An alarm-switch change of the active mode that turns a recorder's
// channel push on while the recorder's own push is off carries the
// recorder's own entry in the same request, not in one of its own (with
// alarm values too, the own push goes first: the request's alarm part
// names channels only).
TEST_F(GroupChangesReachDevices, AChannelPushTurnedOnCarriesTheRecordersOwnInTheSameRequest) {
  IPCDEVICE* recorder = Capable(2);
  ASSERT_NE(nullptr, recorder);
  // Channel 0 (the last character of the caller's bitmap) of Home, whose
  // active mode is 1.
  QZWDEVICEGROUPDEVICEINFO_s entry[] = {grouphandlertest::Entry(grouphandlertest::Dev(2), "0001", "", "0001")};
  Mark();
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqUpdateDeviceAlarmConfig(&id, "g-home", 1, QZW_ALARM_SWITCH_ALARM, entry, 1));
  QZMESSAGE m = One(id);
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ(1, TreeSwitch("g-home", grouphandlertest::Dev(2), 0, 0, 1));
  std::vector<std::string> sets = Received("g202", "\"set\"");
  std::vector<std::string> inner;
  for (const std::string& b : sets) {
    if (b.find("\"param\"") == std::string::npos) inner.push_back(b);
  }
  ASSERT_EQ(1u, inner.size()) << "one request";
  EXPECT_EQ("on", SetTo("g202", "msg_push", "device_msg_push_info"));
  EXPECT_EQ("on", SetTo("g202", "msg_push", "chn1_msg_push_info"));
  // The recorder's record holds its own push on, as the device does.
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(0, lists->Lock());
  EXPECT_EQ(1, recorder->GetDeviceMsgPushEnabled());
  lists->Unlock();
  IPCDEVICE::Release(recorder);
}

}  // namespace groupdevicestest
