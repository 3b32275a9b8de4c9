// The records the device-add benchmarks hand to the app context: device i
// of a run, a camera for even i and a 16-channel recorder for odd i, pointed
// at one of the served stand-in devices ("cam<n>" and "nvr<n>"), as an add
// task prepares them.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "tests/kit/peers/device_peer.h"

namespace benchkit {

const int kAddServed = 8;  // stand-in devices of each kind
const int32_t kAddRecorderChannels = 16;
const char kAddCameraPassword[] = "Cam-pass-1";
const char kAddRecorderPassword[] = "Nvr-pass-1";

inline const char* AddPassword(int i) { return (i % 2) == 1 ? kAddRecorderPassword : kAddCameraPassword; }

// Serves kAddServed cameras and as many recorders from the base fixtures.
inline void AddServedDevices(kit::DevicePeer* peer) {
  for (int i = 0; i < kAddServed; i++) {
    peer->AddDevice("cam" + std::to_string(i), "camera.json");
    peer->AddDevice("nvr" + std::to_string(i), "recorder.json");
  }
}

// Device i with id firstId + i, bound to ctx's device list for its add.
inline IPCDEVICE* PreparedAdd(IPCAPPCONTEXT& ctx, const kit::DevicePeer& peer, int64_t firstId, int i) {
  const bool recorder = (i % 2) == 1;
  const std::string name = (recorder ? "nvr" : "cam") + std::to_string((i / 2) % kAddServed);
  IPCDEVICE* d = new IPCDEVICE();
  DeviceConnectInfo info;
  memset(&info, 0, sizeof(info));
  info.httpPort = peer.Port(name);
  info.kindCode = recorder ? 1 : 0;
  snprintf(info.ip, sizeof(info.ip), "127.0.0.1");
  snprintf(info.username, sizeof(info.username), "admin");
  snprintf(info.password, sizeof(info.password), "%s", AddPassword(i));
  const IPCDeviceId key{firstId + i, IPC_LIST_LOCAL, -1};
  if (ctx.GetDeviceListContext()->BindNewDevice(d, &info, &key) != 0) abort();
  d->SetListOnline(-1, IPC_LIST_LOCAL);
  if (recorder) {
    d->GetOwnModuleSpec()->max_channels = kAddRecorderChannels;
    d->ResizeChannelList();
  }
  return d;
}

// Adds count devices to a started engine and saves their channels, as the
// capability reads of each device would: 0, or -1 when an add fails.
// Each record is made just before its add and released after it, as the
// add of the tool's device search does.
inline long AddListed(IPCAPPCONTEXT& ctx, const kit::DevicePeer& peer, int64_t firstId, int count) {
  long failed = 0;
  for (int i = 0; i < count && failed == 0; i++) {
    IPCDEVICE* record = PreparedAdd(ctx, peer, firstId, i);
    char text[512] = {};
    if (ctx.HandleAddDevice(nullptr, nullptr, record, IPC_LIST_LOCAL, 0, text) != IPC_OK) failed = -1;
    IPCDEVICE::Release(record);
  }
  IPCDeviceListContext* list = ctx.GetDeviceListContext();
  if (failed != 0 || list->Lock() != 0) return -1;
  for (int32_t i = 0; i < list->GetDeviceList()->Count(); i++) list->GetDeviceList()->Get(i)->SetDataLoaded(1);
  const int32_t saved = list->SaveChannels();
  list->Unlock();
  return saved == 0 ? 0 : -1;
}

}  // namespace benchkit
