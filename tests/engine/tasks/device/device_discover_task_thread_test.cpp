// orvex-test-label: tsan
// The LAN discovery through the started app context: the device-list
// context does not refresh its table from a discovery, so the task reports
// that failure with its text and leaves the table as it was.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <vector>

#include "engine/context/ipc_result.h"
#include "tests/engine/tasks/engine_test_kit.h"

namespace {

using DeviceDiscover = taskkit::StartedEngine;

TEST_F(DeviceDiscover, ADiscoveryFailsWithItsTextAndLeavesTheTableAlone) {
  ASSERT_EQ(0, ctx->SetIpAddress("127.0.0.1"));
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_NE(nullptr, list);
  std::vector<IPCLanDeviceEntry> table(IPC_LAN_TABLE_ENTRIES);
  const int32_t count = list->CollectLanDevices(table.data(), IPC_LIST_LOCAL);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqDiscover(&id));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed to find device.", TextOf(m));
  EXPECT_EQ(count, list->CollectLanDevices(table.data(), IPC_LIST_LOCAL));
}

}  // namespace
