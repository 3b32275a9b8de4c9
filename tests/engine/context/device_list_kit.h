// Helpers of the device-list tests: records as tasks prepare them, group
// nodes, and a device-list context on a dev.db in a fresh folder.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/device/ipc_sqlite_kit.h"

namespace dlkit {

inline IPCDeviceId Id(int64_t deviceId, int32_t listType, int32_t channel = -1) {
  return IPCDeviceId{deviceId, listType, channel};
}

// A record in one list type (online -1 leaves it in none), with its MAC,
// an address and, when given, a cloud id and a QR code.
inline IPCDEVICE* NewDevice(int64_t deviceId, int32_t listType, int32_t online, const char* cloudId = "",
                            const char* qrCode = "") {
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(deviceId);
  d->SetMacFromDeviceID(deviceId);
  char ip[32];
  snprintf(ip, sizeof(ip), "127.0.%d.%d", static_cast<int>((deviceId >> 8) & 0xff), static_cast<int>(deviceId & 0xff));
  d->SetIP(ip);
  d->SetCloudDeviceID(cloudId);
  d->SetQRCode(qrCode);
  if (online >= 0) d->SetListOnline(online, listType);
  return d;
}

// Gives the record channels 0..n-1, those in addedMask marked added.
inline void AddChannels(IPCDEVICE* d, int32_t n, uint32_t addedMask) {
  for (int32_t i = 0; i < n; i++) {
    IPCChannel* c = new IPCChannel();
    c->SetChannelId(i);
    c->SetAdded((addedMask >> i) & 1u);
    if (d->GetChannelList()->Append(c) != 0) delete c;
  }
}

inline IPCGroupTreeNode* DeviceNode(const char* id, int32_t channel) {
  IPCGroupDeviceInfo* info = new IPCGroupDeviceInfo();
  memset(info, 0, sizeof(*info));
  snprintf(info->deviceId, sizeof(info->deviceId), "%s", id);
  info->channel = channel;
  return IPCGroupTreeNode::InitDeviceNode(info);
}

inline IPCGroupTreeNode* GroupNode(const char* id, const char* name = "") {
  IPCGroupInfo* info = new IPCGroupInfo();
  info->Set(id, name, 0, 0, 0);
  return IPCGroupTreeNode::InitGroupNode(info);
}

// The ids of a group's children ("id" for a group, "id/channel" for a device).
inline std::string Children(const IPCGroupTreeNode* g) {
  std::string out;
  for (int32_t i = 0; i < g->ChildCount(); i++) {
    const IPCGroupTreeNode* c = g->ChildAt(i);
    if (!out.empty()) out += " ";
    if (c->IsGroupNode())
      out += c->GroupId();
    else
      out += std::string(c->GetDeviceInfo()->deviceId) + "/" + std::to_string(c->GetDeviceInfo()->channel);
  }
  return out;
}

// A device-list context without a database.
struct ListAlone {
  IPCDeviceListContext list;
  IPCDEVICE* Put(IPCDEVICE* d) {
    EXPECT_EQ(0, list.GetDeviceList()->Append(d));
    return d;
  }
};

// A device-list context with an opened dev.db of its own.
struct ListOnDb {
  dbkit::OpenDb db;
  IPCDeviceListContext list;
  ListOnDb() { list.SetDatabase(&db.sql); }
  // Appends a record as the list's own (the list takes the maker's reference).
  IPCDEVICE* Put(IPCDEVICE* d) {
    EXPECT_EQ(0, list.GetDeviceList()->Append(d));
    return d;
  }
  IPCGroupTreeNode* CloudRoot() { return *list.GetGroupTreeRoot(0); }
  IPCGroupTreeNode* LocalRoot() { return *list.GetGroupTreeRoot(1); }
  // The stored children of a group, in display order.
  std::string Stored(const char* groupId, int32_t listType) {
    IPCGroupTreeNode* g = IPCGroupTreeNode::InitGroupNodeFromText(groupId);
    db.sql.LoadGroupChildren(g, listType);
    std::string s = Children(g);
    delete g;
    return s;
  }
  // Stores the children of a node as the display order of its group.
  void StoreOrder(IPCGroupTreeNode* node, int32_t listType) { ASSERT_EQ(0, db.sql.SaveGroupTree(node, listType, 0)); }
};

}  // namespace dlkit
