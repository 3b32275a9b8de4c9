// Helpers of the cloud device task tests: a started engine on the
// stand-in cloud (loginkit::CloudRoadTest) with devices put straight into
// its list, results taken from internal-appout in real time (the engine's
// clock may be the manual one), the listed devices read back, and fixture
// variants of the stand-in cloud.
#pragma once
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"

namespace devtaskkit {

inline std::string CloudId(int n) {
  char id[48];
  snprintf(id, sizeof(id), "90000000000000000000000000000000000%05d", n);
  return id;
}

inline int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

constexpr char kManyUser[] = "many@cloud.test";
constexpr char kManyPassword[] = "Many-pass-5";
constexpr int64_t kDoorMac = 11042563100161;  // the installer's online camera
constexpr int64_t kShopMac = 11042563100162;  // its offline recorder of region euw1
constexpr int64_t kYardMac = 11042563100163;  // its offline camera

// The default fixture with the many-device account holding count devices.
inline std::string FixtureWithManyDevices(int count) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  cJSON* item = nullptr;
  cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "cloudDevices")) {
    if (cJSON_GetObjectItemCaseSensitive(item, "generate") != nullptr) {
      cJSON_ReplaceItemInObject(item, "generate", cJSON_CreateNumber(count));
    }
  }
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text;
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// The default fixture with the installer's devices answering QR codes of
// 16 characters, the length an onboarding code is made from.
inline std::string FixtureWithFullQrCodes() {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  cJSON* item = nullptr;
  cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(root, "cloudDevices")) {
    const cJSON* qr = cJSON_GetObjectItemCaseSensitive(item, "qrCode");
    if (cJSON_IsString(qr) && strlen(qr->valuestring) == 15) {
      std::string full = std::string(qr->valuestring) + "X";
      cJSON_ReplaceItemInObject(item, "qrCode", cJSON_CreateString(full.c_str()));
    }
  }
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text;
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

class CloudDeviceTasks : public loginkit::CloudRoadTest {
 protected:
  void TearDown() override {
    PlatClockSetManual(0);
    loginkit::CloudRoadTest::TearDown();
  }
  // A device of the context's list: in listType, online or offline there.
  void AddListed(int64_t id, int32_t listType, int32_t online, const std::string& cloudId = std::string()) {
    IPCDEVICE* d = new IPCDEVICE();
    d->SetDeviceID(id);
    d->SetMacFromDeviceID(id);
    d->SetListOnline(online, listType);
    d->SetCloudDeviceID(cloudId.c_str());
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    ASSERT_EQ(lists->Lock(), 0);
    ASSERT_EQ(lists->GetDeviceList()->Append(d), 0);
    lists->Unlock();
  }
  // The result of id on internal-appout, looked for up to ms of real time
  // (the engine's clock may be the manual one).
  bool TakeResult(uint32_t id, QZMESSAGE* m, int ms = 40000) {
    return kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, m, ctx->GetAppOutQueue(1)) == 0; }, ms);
  }
  // Loads the account's list through the request function: its result.
  QZMESSAGE LoadCloudList() {
    uint32_t id = 0;
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_EQ(ctx->CloudReqGetDeviceListFromCloud(&id, 0), 0);
    EXPECT_TRUE(TakeResult(id, &m)) << "no result of the list load";
    return m;
  }
  int InCloudList() {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->Lock() != 0) return -1;
    int n = lists->CountDevicesInList(IPC_LIST_CLOUD);
    lists->Unlock();
    return n;
  }
  // A copy of what the listed device of id holds (in any list).
  struct Seen {
    bool found = false;
    int32_t cloud = -1, local = -1, kind = -1;
    std::string alias, offlineTime, storageVersion;
  };
  Seen Look(int64_t id) {
    Seen out;
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->Lock() != 0) return out;
    DeviceKey key{id, IPC_LIST_ALL, -1};
    IPCDEVICE* d = lists->GetDeviceList()->FindByKey(nullptr, key, true);
    if (d != nullptr) {
      out.found = true;
      out.cloud = d->GetListOnline(IPC_LIST_CLOUD);
      out.local = d->GetListOnline(IPC_LIST_LOCAL);
      out.kind = d->GetDeviceType();
      out.alias = d->GetAlias();
      out.offlineTime = d->GetOfflineTime();
      out.storageVersion = d->GetModuleSpec(-1)->cloud_storage_version;
    }
    lists->Unlock();
    return out;
  }
  std::vector<std::string> PageIndexes() {
    std::vector<std::string> out;
    for (const kit::CloudRequest& r : RequestsOf("getDeviceListByPage")) {
      out.push_back(r.BodyValue("params.index") + "/" + r.BodyValue("params.limit"));
    }
    return out;
  }
  int Broadcasts(int kind) {
    int n = 0;
    for (const auto& d : log->All()) {
      if (((uint32_t)d.message.iID & 0xFF000000u) == 0xFF000000u && d.message.iParam0 == kind) ++n;
    }
    return n;
  }
};

}  // namespace devtaskkit
