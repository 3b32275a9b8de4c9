// Readers of the alarm and message push replies into the device model.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Runs read(ipc) under the device-list lock; its result, also into status.
template <typename ReadFn>
int32_t LockedRead(IPCAPPCONTEXT* ctx, int32_t* status, IPCDEVICE* device, const char* failure, ReadFn read) {
  // The result starts as IPC_ERR, so a null device, a missing list, a failed lock or a comm object
  // of another kind all report failure without calling read. The callback runs with the lock held,
  // so it may use the model directly but should not wait.
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  int32_t r = IPC_ERR;
  if (device != nullptr && list != nullptr && list->Lock() == 0) {
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
    r = ipc != nullptr ? read(ipc) : IPC_ERR;
    list->Unlock();
  }
  if (status != nullptr) *status = r;
  if (r != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%s", failure);
  return r;
}

const char kPushFailure[] = "IPCAppContext:: Failed to peek channel message push\n";

}  // namespace

int32_t IPCAPPCONTEXT::PeekChannelMsgPush(int32_t* status, IPCDEVICE* device, const int32_t* indexes, int32_t count,
                                          int32_t commId) {
  // The bound protects the fixed arrays in the callback, which hold QZW_ALARM_LIST_CHANNELS
  // entries. A refused call returns before LockedRead, so status is left as it was.
  if (indexes == nullptr || count < 0 || count > QZW_ALARM_LIST_CHANNELS) return IPC_ERR_ARGUMENT;
  return LockedRead(this, status, device, kPushFailure, [&](QZWCOMMHLIPC* ipc) {
    int32_t on[QZW_ALARM_LIST_CHANNELS];
    // A switch the reply lacks keeps what the model holds.
    for (int32_t i = 0; i < count; ++i) {
      IPCChannel* c = indexes[i] >= 0 ? device->GetChannelList()->Get(indexes[i]) : nullptr;
      // Index -1 stands for the device's own switch, 0 and up for a channel. An index with no
      // channel starts at 0 and is skipped again when the values are stored.
      on[i] = indexes[i] == -1 ? device->GetDeviceMsgPushEnabled() : (c != nullptr ? c->GetMsgPushEnabled() : 0);
    }
    // The sections named as the get named them: by the device kind.
    int32_t r = ipc->OnGetMsgPushInfo(on, commId, device->GetDeviceType(), indexes, count);
    // Stored whatever r is: an entry the reader left alone goes back with the value it was loaded
    // with. Loading and storing happen under one hold of the lock, so no other holder can change a
    // switch in between.
    for (int32_t i = 0; i < count; ++i) {
      if (indexes[i] == -1) {
        device->SetDeviceMsgPushEnabled(on[i]);
      } else if (IPCChannel* c = indexes[i] >= 0 ? device->GetChannelList()->Get(indexes[i]) : nullptr) {
        c->SetMsgPushEnabled(on[i]);
      }
    }
    return r;
  });
}

int32_t IPCAPPCONTEXT::PeekChannelMsgPushPlan(int32_t* status, IPCDEVICE* device, const int32_t* indexes,
                                              int32_t count, int32_t commId) {
  if (indexes == nullptr || count < 0 || count > QZW_ALARM_LIST_CHANNELS) return IPC_ERR_ARGUMENT;
  return LockedRead(this, status, device, kPushFailure, [&](QZWCOMMHLIPC* ipc) {
    QZWPlan_s plans[QZW_ALARM_LIST_CHANNELS * QZW_ALARM_PLAN_ITEMS] = {};
    int32_t counts[QZW_ALARM_LIST_CHANNELS] = {};
    int32_t on[QZW_ALARM_LIST_CHANNELS] = {};
    int32_t r = ipc->OnGetMsgPushPlan(plans, counts, on, device->GetDeviceType(), commId, indexes, count);
    // Unlike the switches above, these arrays start as zeros rather than model values, so storing
    // them after a failed read could wipe the plans held in the model.
    if (r == 0) device->SetMsgPushPlan(on, plans, counts, indexes, count);
    return r;
  });
}

int32_t IPCAPPCONTEXT::PeekDeviceAlarmStatus(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  return LockedRead(this, status, device, "IPCAppContext:: Failed to peek Device Alarm status\n",
                    [&](QZWCOMMHLIPC* ipc) {
                      MsgAlarmInfo info;
                      // The reader works on a copy of the current record, so fields it does not
                      // fill keep their model values when the whole record is set back below.
                      memcpy(&info, device->GetDeviceAlarmInfo(), sizeof(info));
                      DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, channel, 0);
                      // Bit 0 marks sound linkage and bit 1 light linkage: both give 3, light
                      // alone 2. The linkage queries take channel - 1 while the route takes
                      // channel itself, so channel 3 asks about index 2 and routes to 3.
                      int32_t flags = (device->IsSupportSoundAlarmLinkage(channel - 1) != 0 ? 1 : 0) |
                                      (device->IsSupportLightAlarmLinkage(channel - 1) != 0 ? 2 : 0);
                      int32_t r = ipc->OnGetMsgAlarmInfo(flags, &info, commId, route);
                      device->SetDeviceAlarmInfo(&info);
                      return r;
                    });
}

int32_t IPCAPPCONTEXT::PeekWeChatBindStatus(int32_t* status, IPCDEVICE* device, int32_t commId) {
  QZWCommHLIPCMsgAlarm* cloud = dynamic_cast<QZWCommHLIPCMsgAlarm*>(GetMsgAlarmComm());
  IPCDeviceListContext* list = GetDeviceListContext();
  int32_t r = IPC_ERR;
  if (cloud != nullptr && device != nullptr && list != nullptr) {
    // Read outside the lock into a copy: the cloud reply is not the model's.
    IPCDEVICE::WeChatBindState read = {};
    r = cloud->OnGetBindStatus(read.unionId, sizeof(read.unionId), &read.isAuth, &read.isFollower, &read.isPushOn,
                               commId);
    // The lock is taken only after a good read, and the model is changed only while it is held.
    if (r == 0 && list->Lock() == 0) {
      IPCDEVICE::WeChatBindState* bind = device->GetWeChatBindState();
      bind->isAuth = read.isAuth;
      // Without authorisation only isAuth and isPushOn change; the stored unionId and isFollower
      // stay from the last authorised read.
      if (read.isAuth < 1) {
        bind->isPushOn = 0;
      } else {
        memcpy(bind->unionId, read.unionId, sizeof(bind->unionId));
        bind->isFollower = read.isFollower;
        bind->isPushOn = read.isPushOn;
      }
      list->Unlock();
    } else if (r == 0) {
      // The reply was read but could not be stored, so the caller must not take the model as
      // updated.
      r = IPC_ERR;
    }
  }
  if (status != nullptr) *status = r;
  if (r != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek WeChat bind status\n");
  return r;
}
