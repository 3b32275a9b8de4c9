// The share-list tests' helpers: a cloud share record as the cloud lists
// it, and an app context with its device, friend and share lists.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_device.h"
#include "tests/engine/context/device_list_kit.h"

namespace slkit {

// Fields not set here stay zero or empty, among them alias, device number, device type,
// permissions and periods; a test that needs them fills them in. The texts are copied without a
// length check, so the ids passed in must fit their fields.
inline QZWShareInfo_s Record(const char* shareId, const char* cloudId, int32_t type = IPC_SHARE_INTIMATE) {
  QZWShareInfo_s r{};
  strcpy(r.shareId, shareId);
  strcpy(r.deviceId, cloudId);
  strcpy(r.ownerUserName, "owner@example.test");
  strcpy(r.sharerUserName, "sharer@example.test");
  strcpy(r.subDevice, "2");
  strcpy(r.shareCreatedTime, "1700000000123");
  strcpy(r.name, "hall");
  r.type = type;
  r.seqNum = 5;
  r.enable = 1;
  return r;
}

class ShareListFixture : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, so tests may use shares and lists
  // without a null check.
  void SetUp() override {
    ASSERT_EQ(ctx.SetupDeviceListContext(nullptr), 0);
    ASSERT_EQ(ctx.SetupFriendListContext(), 0);
    ASSERT_EQ(ctx.SetupShareListContext(), 0);
    shares = ctx.GetShareListContext();
    lists = ctx.GetDeviceListContext();
    ASSERT_NE(shares, nullptr);
  }
  IPCDEVICE* AddDevice(int64_t id, const char* cloudId, int32_t kind, const char* alias) {
    IPCDEVICE* d = dlkit::NewDevice(id, IPC_LIST_CLOUD, 1, cloudId);
    d->SetDeviceType(kind);
    d->SetAlias(alias);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_EQ(lists->GetDeviceList()->Append(d), 0);
    return d;
  }
  IPCAPPCONTEXT ctx;
  // Both pointers are borrowed from ctx.
  ShareListContext* shares = nullptr;
  IPCDeviceListContext* lists = nullptr;
};

}  // namespace slkit
