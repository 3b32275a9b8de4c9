// What the device-group handler tests share: a started engine signed in
// to the stand-in cloud's groups account with its cloud list loaded, the
// cloud group tree and what dev.db keeps of it as text, and the requests
// the cloud carried to the devices.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/peers/cloud_peer.h"

namespace grouphandlertest {

inline constexpr char kGroupsUser[] = "groups@cloud.test";
inline constexpr char kGroupsPassword[] = "Groups-pass-21";

inline std::string Dev(int n) {
  char id[48];
  snprintf(id, sizeof(id), "86000000000000000000000000000000000000%02d", n);
  return id;
}

inline QZWDEVICEGROUPDEVICEINFO_s Entry(const std::string& device, const char* bitmap, const char* fromGroup = "",
                                 const char* alarm = "", const char* camera = "", const char* block = "") {
  QZWDEVICEGROUPDEVICEINFO_s e;
  memset(&e, 0, sizeof(e));
  snprintf(e.deviceId, sizeof(e.deviceId), "%s", device.c_str());
  snprintf(e.deviceGroupId, sizeof(e.deviceGroupId), "%s", fromGroup);
  snprintf(e.channelBitmap, sizeof(e.channelBitmap), "%s", bitmap);
  snprintf(e.alarmSwitch, sizeof(e.alarmSwitch), "%s", alarm);
  snprintf(e.cameraAlarmSwitch, sizeof(e.cameraAlarmSwitch), "%s", camera);
  snprintf(e.videoBlockSwitch, sizeof(e.videoBlockSwitch), "%s", block);
  return e;
}

// "group: id name mode" lines and "  device channel v0..v5" lines; with
// values false only what dev.db keeps (groups, devices and channels).
inline std::string Dump(const IPCGroupTreeNode* node, bool values) {
  std::string out;
  for (int32_t i = 0; node != nullptr && i < node->ChildCount(); ++i) {
    const IPCGroupTreeNode* c = node->ChildAt(i);
    char line[256];
    if (c->IsGroupNode() && c->GetGroupInfo() != nullptr) {
      const IPCGroupInfo* g = c->GetGroupInfo();
      if (values) {
        snprintf(line, sizeof(line), "%s %s mode %d\n", g->id, g->name, (int)g->mode);
      } else {
        snprintf(line, sizeof(line), "%s %s\n", g->id, g->name);
      }
      out += line + Dump(c, values);
    } else if (c->GetDeviceInfo() != nullptr) {
      const IPCGroupDeviceInfo* d = c->GetDeviceInfo();
      const int32_t* v = d->groupValues;
      if (values) {
        snprintf(line, sizeof(line), "  %s/%d %d%d%d%d%d%d\n", d->deviceId + 37, (int)d->channel, (int)v[0],
                 (int)v[1], (int)v[2], (int)v[3], (int)v[4], (int)v[5]);
      } else {
        snprintf(line, sizeof(line), "  %s/%d\n", d->deviceId + 37, (int)d->channel);
      }
      out += line;
    }
  }
  return out;
}

class GroupHandlerTasks : public loginkit::CloudRoadTest {
 protected:
  void TearDown() override {
    PlatClockSetManual(0);
    loginkit::CloudRoadTest::TearDown();
  }
  void SetUp() override {
    BeforeCloud();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(cloud.Start(kit::CloudPeer::FixtureText("groups"))) << cloud.Error();
    StartEngine();
    ASSERT_EQ(0, Login(kGroupsUser, kGroupsPassword).iParam0);
    ASSERT_TRUE(CloudListLoaded());
  }
  // Before the stand-in cloud starts (its peers are given then).
  virtual void BeforeCloud() {}
  std::string Tree(bool values = true) {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->LockGroups() != 0) return "(no lock)";
    std::string out = Dump(*lists->GetGroupTreeRoot(0), values);
    lists->UnlockGroups();
    return out;
  }
  // The switch of kind (0 message push, 1 alarm, 2 video block) and mode
  // that the cloud tree holds for a device's channel in a group; -1 when
  // the tree has no such node. The six switches of a node stand mode 1
  // then mode 2 of each kind in turn.
  int TreeSwitch(const char* group, const std::string& device, int channel, int kind, int mode) {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->LockGroups() != 0) return -1;
    int value = -1;
    IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
    for (int32_t i = 0; root != nullptr && i < root->ChildCount(); ++i) {
      IPCGroupTreeNode* g = root->ChildAt(i);
      if (!g->IsGroupNode() || g->GetGroupInfo() == nullptr || strcmp(g->GetGroupInfo()->id, group) != 0) continue;
      IPCGroupTreeNode* node = g->FindDeviceChild(device.c_str(), channel);
      if (node != nullptr && node->GetDeviceInfo() != nullptr) {
        value = node->GetDeviceInfo()->groupValues[kind * 2 + (mode == 1 ? 0 : 1)];
      }
    }
    lists->UnlockGroups();
    return value;
  }
  std::string Stored() {
    IPCGroupTreeNode* root = nullptr;
    IPCGroupTreeNode::CreateRoot(&root);
    ctx->GetDeviceListContext()->GetDatabase()->LoadGroupTree(root, IPC_LIST_CLOUD);
    std::string out = Dump(root, false);
    DeleteGroupTree(&root);
    return out;
  }
  // The tree's part of one group (its line and its devices).
  std::string GroupPart(const std::string& dump, const std::string& id) {
    size_t at = dump.find(id + " ");
    if (at == std::string::npos || (at != 0 && dump[at - 1] != '\n')) return "(none)";
    size_t end = dump.find('\n', at);
    while (end != std::string::npos && end + 1 < dump.size() && dump[end + 1] == ' ') end = dump.find('\n', end + 1);
    return dump.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  // The device requests the cloud carried to a device of the list (its
  // passthrough path names the device by number) holding what.
  size_t CarriedToDevices(const char* what, const char* to = "/devices/") {
    size_t n = 0;
    for (const kit::CloudRequest& r : cloud.Requests()) {
      if (r.path.find(to) != std::string::npos && r.body.find(what) != std::string::npos) ++n;
    }
    return n;
  }
  QZMESSAGE One(uint32_t id) {
    QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(1u, MessagesOf(id).size()) << "one result for " << id;
    return m;
  }
};

}  // namespace grouphandlertest
