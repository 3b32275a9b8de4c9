// orvex-test-label: tsan
// A group's mode change confirmed by the cloud reaches the group's devices
// themselves: the stand-in devices of the groups account stand behind the
// stand-in cloud's passthrough, and what each one received is read from its
// own record. A recorder of the group whose device-level message push is
// off is told to switch it on when the new mode pushes a channel's
// messages; a device outside the group, or of a group whose change the
// cloud refuses, is told nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/qz_message.h"
#include "tests/engine/tasks/cloud_devices/group_handler_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace groupdevicestest {

using grouphandlertest::GroupHandlerTasks;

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

  kit::DevicePeer devices_;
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

}  // namespace groupdevicestest
