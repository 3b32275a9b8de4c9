// orvex-test-label: tsan
// The device-group handler tasks end to end through a started engine signed
// in to the stand-in cloud's groups account: a change the cloud confirms
// changes the cloud group tree and dev.db the same way (and the cloud's own
// list reads it back), a taken name sends nothing, and a refusal leaves the
// tree and dev.db as they were.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/engine/tasks/cloud_devices/group_handler_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/cloud_peer.h"

namespace grouphandlertest {

TEST_F(GroupHandlerTasks, ConfirmedChangesReachTheTreeAndDevDb) {
  IPCAPPCONTEXT* c = ctx.get();
  uint32_t id = 0;

  // Add: a group of mode 1, in the tree and in dev.db.
  ASSERT_EQ(0, c->CloudReqAddDeviceGroup(&id, "Garage"));
  QZMESSAGE m = One(id);
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  std::string tree = Tree();
  size_t at = tree.find(" Garage mode 1\n");
  ASSERT_NE(std::string::npos, at) << tree;
  std::string garage = tree.substr(tree.rfind('\n', at) + 1, at - tree.rfind('\n', at) - 1);
  EXPECT_NE(std::string::npos, Stored().find(garage + " Garage\n")) << Stored();

  // A name any group has sends nothing and says so with text 69.
  size_t addsBefore = RequestsOf("addDeviceGroup").size();
  for (const char* taken : {"Home", "Back office and the long hallway", "Garage"}) {
    SCOPED_TRACE(taken);
    ASSERT_EQ(0, c->CloudReqAddDeviceGroup(&id, taken));
    m = One(id);
    EXPECT_NE(0, m.iParam0);
    EXPECT_EQ(TextOf(m), "Group name already exists.");
  }
  ASSERT_EQ(0, c->CloudReqSetDeviceGroupName(&id, "g-home", "Many"));
  EXPECT_EQ(TextOf(One(id)), "Group name already exists.");
  EXPECT_EQ(addsBefore, RequestsOf("addDeviceGroup").size());
  EXPECT_TRUE(RequestsOf("setDeviceGroupName").empty());

  // Rename.
  ASSERT_EQ(0, c->CloudReqSetDeviceGroupName(&id, garage.c_str(), "Car port"));
  ASSERT_EQ(0, One(id).iParam0);
  EXPECT_NE(std::string::npos, Tree().find(garage + " Car port mode 1\n"));
  EXPECT_NE(std::string::npos, Stored().find(garage + " Car port\n"));

  // Moving the channels "101" takes channels 0 and 2 and leaves channel 1,
  // the moved ones with mode 1 all off and mode 2 push and alarm on.
  QZWDEVICEGROUPDEVICEINFO_s move[] = {Entry(Dev(4), "101")};
  ASSERT_EQ(0, c->CloudReqMoveDeviceBetweenDeviceGroup(&id, move, 1, "g-office", "g-home"));
  ASSERT_EQ(0, One(id).iParam0);
  tree = Tree();
  EXPECT_NE(std::string::npos, GroupPart(tree, "g-home").find("  004/0 010100\n")) << tree;
  EXPECT_NE(std::string::npos, GroupPart(tree, "g-home").find("  004/2 010100\n")) << tree;
  EXPECT_NE(std::string::npos, GroupPart(tree, "g-office").find("  004/1 ")) << tree;
  EXPECT_EQ(std::string::npos, GroupPart(tree, "g-office").find("  004/0 ")) << tree;
  std::string stored = Stored();
  EXPECT_NE(std::string::npos, GroupPart(stored, "g-home").find("  004/2\n")) << stored;
  EXPECT_EQ(std::string::npos, GroupPart(stored, "g-office").find("  004/0\n")) << stored;

  // From several groups into the new one.
  QZWDEVICEGROUPDEVICEINFO_s multi[] = {Entry(Dev(4), "10", "g-office"), Entry(Dev(5), "1", "-1")};
  ASSERT_EQ(0, c->CloudReqMoveDevicesFromMultiGroup(&id, multi, 2, garage.c_str()));
  ASSERT_EQ(0, One(id).iParam0);
  tree = Tree();
  EXPECT_NE(std::string::npos, GroupPart(tree, garage).find("  004/1 010100\n")) << tree;
  EXPECT_NE(std::string::npos, GroupPart(tree, garage).find("  005/0 010100\n")) << tree;
  EXPECT_EQ(std::string::npos, GroupPart(tree, "-1").find("  005/0")) << tree;
  stored = Stored();
  EXPECT_NE(std::string::npos, GroupPart(stored, garage).find("  005/0\n")) << stored;
  EXPECT_EQ(std::string::npos, GroupPart(stored, "-1").find("  005/0")) << stored;

  // The alarm switches of a mode that is not the active one: the tree only.
  QZWDEVICEGROUPDEVICEINFO_s alarm[] = {Entry(Dev(1), "1", "", "1", "", "")};
  ASSERT_EQ(0, c->CloudReqUpdateDeviceAlarmConfig(&id, "g-home", 2, QZW_ALARM_SWITCH_ALARM, alarm, 1));
  ASSERT_EQ(0, One(id).iParam0);
  std::string before = GroupPart(Tree(), "g-home");
  EXPECT_NE(std::string::npos, before.find("  001/0 010000\n")) << before << " mode 2 push on, the rest kept";

  // A mode switch loads the mode's switches first when they were never
  // loaded, then switches.
  size_t loads = RequestsOf("getDeviceAlarmConfigByPage").size();
  EXPECT_EQ(0u, CarriedToDevices("\\\"set\\\"")) << "nothing told the devices yet";
  ASSERT_EQ(0, c->CloudReqUpdateModeForDeviceGroup(&id, "g-home", 2));
  m = One(id);
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_GT(RequestsOf("getDeviceAlarmConfigByPage").size(), loads);
  EXPECT_NE(std::string::npos, Tree().find("g-home Home mode 2\n")) << Tree();
  // The group's online recorders (its own 002, and 004 whose channels moved
  // in), whose own push switch is off, are told to switch it on: mode 2
  // pushes their channels' messages.
  EXPECT_EQ(2u, CarriedToDevices("device_msg_push_info"));
  EXPECT_EQ(1u, CarriedToDevices("device_msg_push_info", "/devices/11042563100202"));
  EXPECT_EQ(1u, CarriedToDevices("device_msg_push_info", "/devices/11042563100204"));

  // Delete: the group's devices go to "-1" with the moved switches.
  ASSERT_EQ(0, c->CloudReqDeleteDeviceGroup(&id, garage.c_str()));
  ASSERT_EQ(0, One(id).iParam0);
  tree = Tree();
  EXPECT_EQ("(none)", GroupPart(tree, garage)) << tree;
  EXPECT_NE(std::string::npos, GroupPart(tree, "-1").find("  005/0 010100\n")) << tree;
  EXPECT_NE(std::string::npos, GroupPart(tree, "-1").find("  004/1 010100\n")) << tree;
  stored = Stored();
  EXPECT_EQ("(none)", GroupPart(stored, garage)) << stored;

  // What the engine holds is what the cloud's own list gives now.
  std::string engineView = Tree(false);
  int32_t sub = 0;
  char text[512] = {};
  ASSERT_EQ(0, c->LoadDeviceGroups(&sub, text, 0, &id, nullptr, 1)) << text;
  EXPECT_EQ(engineView, Tree(false));
}

// Every change of the refusing group, and an add the cloud refuses: the
// failure text, and the tree and dev.db as they were.
TEST_F(GroupHandlerTasks, ARefusalLeavesTheTreeAndDevDbAsTheyWere) {
  IPCAPPCONTEXT* c = ctx.get();
  QZWDEVICEGROUPDEVICEINFO_s locked[] = {Entry(Dev(6), "1", "g-locked", "0", "0", "0")};
  QZWDEVICEGROUPDEVICEINFO_s home[] = {Entry(Dev(1), "1", "g-home")};
  const struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
  } cases[] = {
      {"add", [&](uint32_t* id) { return c->CloudReqAddDeviceGroup(id, "Refused"); }},
      {"delete", [&](uint32_t* id) { return c->CloudReqDeleteDeviceGroup(id, "g-locked"); }},
      {"rename", [&](uint32_t* id) { return c->CloudReqSetDeviceGroupName(id, "g-locked", "Open"); }},
      {"move out", [&](uint32_t* id) { return c->CloudReqMoveDeviceBetweenDeviceGroup(id, locked, 1, "g-locked", "-1"); }},
      {"move in", [&](uint32_t* id) { return c->CloudReqMoveDeviceBetweenDeviceGroup(id, home, 1, "g-home", "g-locked"); }},
      {"move from several", [&](uint32_t* id) { return c->CloudReqMoveDevicesFromMultiGroup(id, home, 1, "g-locked"); }},
      {"alarm switches",
       [&](uint32_t* id) { return c->CloudReqUpdateDeviceAlarmConfig(id, "g-locked", 1, 7, locked, 1); }},
  };
  const std::string tree = Tree();
  const std::string stored = Stored();
  const size_t told = CarriedToDevices("\\\"set\\\"");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t id = 0;
    ASSERT_EQ(0, k.post(&id));
    QZMESSAGE m = One(id);
    EXPECT_EQ(-10, m.iParam0);
    EXPECT_EQ(-40402, (int32_t)m.llParam);
    EXPECT_EQ(tree, Tree());
    EXPECT_EQ(stored, Stored());
  }
  // A refused mode switch keeps the mode (the switches it loaded first are
  // the cloud's own).
  uint32_t id = 0;
  ASSERT_EQ(0, c->CloudReqUpdateModeForDeviceGroup(&id, "g-locked", 2));
  QZMESSAGE m = One(id);
  EXPECT_EQ(-10, m.iParam0);
  EXPECT_EQ(-40402, (int32_t)m.llParam);
  EXPECT_NE(std::string::npos, Tree().find("g-locked Locked mode 1\n")) << Tree();
  EXPECT_EQ(stored, Stored());
  EXPECT_EQ(told, CarriedToDevices("\\\"set\\\"")) << "no device is told of a refused change";
}

// A change the cloud never answers ends in the task's wait (15 s on the
// engine clock) with the time-out, and the tree and dev.db stay.
TEST_F(GroupHandlerTasks, AnUnansweredChangeTimesOutAndChangesNothing) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "setDeviceGroupName", "fault": "hold"}]})"));
  const std::string tree = Tree();
  const std::string stored = Stored();
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqSetDeviceGroupName(&id, "g-home", "Cellar"));
  ASSERT_TRUE(kit::Eventually([&] { return !RequestsOf("setDeviceGroupName").empty(); }, 20000));
  bool ended = EndsOnManualClock(id, 500);
  PlatClockSetManual(0);
  ASSERT_TRUE(ended);
  QZMESSAGE m = One(id);
  EXPECT_EQ(-2, m.iParam0);
  EXPECT_EQ("Timeout: set device group name.", TextOf(m));
  EXPECT_EQ(tree, Tree());
  EXPECT_EQ(stored, Stored());
}

TEST_F(GroupHandlerTasks, ArgumentsOutsideTheirBoundsPostNothing) {
  IPCAPPCONTEXT* c = ctx.get();
  uint32_t id = 0;
  QZWDEVICEGROUPDEVICEINFO_s one[] = {Entry(Dev(1), "1")};
  const std::string name33(33, 'n');
  const std::string id65(65, '9');
  EXPECT_EQ(IPC_ERR_ARGUMENT, c->CloudReqAddDeviceGroup(&id, name33.c_str()));
  EXPECT_EQ(IPC_ERR_ARGUMENT, c->CloudReqAddDeviceGroup(&id, ""));
  EXPECT_EQ(IPC_ERR_ARGUMENT, c->CloudReqDeleteDeviceGroup(&id, id65.c_str()));
  EXPECT_EQ(IPC_ERR_ARGUMENT, c->CloudReqMoveDeviceBetweenDeviceGroup(&id, one, 305, "g-home", "-1"));
  EXPECT_EQ(IPC_ERR_ARGUMENT, c->CloudReqMoveDevicesFromMultiGroup(&id, one, 0, "-1"));
  EXPECT_EQ(IPC_ERR_ARGUMENT, c->CloudReqUpdateModeForDeviceGroup(&id, "g-home", 3));
  EXPECT_EQ(IPC_ERR_ARGUMENT, c->CloudReqUpdateDeviceAlarmConfig(&id, "g-home", 1, 8, one, 1));
}

}  // namespace grouphandlertest

