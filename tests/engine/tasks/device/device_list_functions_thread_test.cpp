// orvex-test-label: tsan
// Device-list functions that run on the caller's thread through a started
// app context on a real dev.db: the version checks of a listed device's
// module document, and the save of a group tree with the preview order that
// follows it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"

using dlkit::Id;
using dlkit::NewDevice;

namespace device_list_functions_test {

class DeviceListFunctions : public taskkit::StartedEngine {
 protected:
  IPCDeviceListContext* Lists() { return ctx->GetDeviceListContext(); }
  // Lists a record as an add would, without its preview order rebuilt.
  IPCDEVICE* Store(IPCDEVICE* d) {
    EXPECT_EQ(0, Lists()->Lock());
    EXPECT_EQ(0, Lists()->GetDeviceList()->Append(d));
    EXPECT_EQ(0, Lists()->SaveDevice(d));
    Lists()->Unlock();
    return d;
  }
  std::string StoredTree(int32_t listType) {
    IPCGroupTreeNode* stored = IPCGroupTreeNode::InitEmptyGroupNode();
    stored->SetGroupInfoCopy((*Lists()->GetGroupTreeRoot(listType == IPC_LIST_LOCAL ? 1 : 0))->GetGroupInfo());
    EXPECT_EQ(0, ctx->GetSqlContext()->LoadGroupTree(stored, listType));
    std::string s = dlkit::Children(stored);
    delete stored;
    return s;
  }
};

TEST_F(DeviceListFunctions, TheVersionChecksCompareTheListedDevicesModuleSpec) {
  IPCDEVICE* d = Store(NewDevice(71, IPC_LIST_LOCAL, 1));
  ASSERT_EQ(0, Lists()->Lock());
  ModuleSpecInfo* spec = d->GetOwnModuleSpec();
  snprintf(spec->ssl_cer_version, sizeof(spec->ssl_cer_version), "%s", "1.2");
  snprintf(spec->streaming_support_versions[0], sizeof(spec->streaming_support_versions[0]), "%s", "1.0");
  snprintf(spec->streaming_support_versions[1], sizeof(spec->streaming_support_versions[1]), "%s", "2.1");
  spec->streaming_count = 2;
  Lists()->Unlock();
  const IPCDeviceId listed = Id(71, IPC_LIST_LOCAL);
  const IPCDeviceId absent = Id(79, IPC_LIST_LOCAL);
  struct Case {
    const char* version;
    int32_t ssl;        // the device's 1.2 against it
    int32_t streaming;  // the device's 1.0 and 2.1 against it
  } cases[] = {{"1.1", 1, 1}, {"1.2", 0, 1}, {"2.1", -1, 0}, {"3.0", -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.ssl, ctx->CompareDeviceSslCerVersion(&listed, c.version)) << c.version;
    EXPECT_EQ(c.streaming, ctx->CompareDeviceStreamingSupportVersion(&listed, c.version)) << c.version;
    // A device the list does not hold compares as equal.
    EXPECT_EQ(0, ctx->CompareDeviceSslCerVersion(&absent, c.version)) << c.version;
    EXPECT_EQ(0, ctx->CompareDeviceStreamingSupportVersion(&absent, c.version)) << c.version;
  }
  EXPECT_EQ(0, ctx->CompareDeviceSslCerVersion(&listed, nullptr));
  EXPECT_EQ(0, ctx->CompareDeviceStreamingSupportVersion(nullptr, "1.0"));
}

TEST_F(DeviceListFunctions, AGroupTreeIsSavedWholeAndThePreviewOrderFollows) {
  const int32_t localBefore = Lists()->GetPreviewDeviceCount(IPC_LIST_LOCAL);
  Store(NewDevice(81, IPC_LIST_LOCAL, 1));
  Store(NewDevice(82, IPC_LIST_CLOUD, 1, "c-82"));
  struct Case {
    int32_t local;
    int32_t listType;
    const char* first;   // the tree saved first, then one that replaces it
    const char* second;
  } cases[] = {{1, IPC_LIST_LOCAL, "81", "88"}, {0, IPC_LIST_CLOUD, "c-82", "c-88"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listType);
    for (const char* device : {c.first, c.second}) {
      IPCGroupTreeNode* tree = IPCGroupTreeNode::InitEmptyGroupNode();
      tree->SetGroupInfoCopy((*Lists()->GetGroupTreeRoot(c.local))->GetGroupInfo());
      tree->AppendChild(dlkit::DeviceNode(device, -1));
      EXPECT_EQ(IPC_OK, ctx->SaveDeviceGroupTree(tree, c.local));
      delete tree;
      // Replaced, not merged with what was stored.
      EXPECT_EQ(std::string(device) + "/-1", StoredTree(c.listType));
    }
  }
  // The local list's order was rebuilt: the device listed since is in it.
  EXPECT_EQ(localBefore + 1, Lists()->GetPreviewDeviceCount(IPC_LIST_LOCAL));
  EXPECT_EQ(IPC_ERR, ctx->SaveDeviceGroupTree(nullptr, 1));
}

}  // namespace device_list_functions_test
