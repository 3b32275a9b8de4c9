// Opening a probation service and moving a service to another device: what
// the cloud changed beside the channel asked for is marked in the
// cloud-service context, and the request functions that post the two tasks.
#include "engine/context/ipc_app_context.h"

#include <stdint.h>

#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_command_tasks.h"

namespace {

// The states the cloud gives: the other channels of a device whose
// probation was opened on one channel, and the channel a service moved to.
// What they mean is the cloud's; they are only kept.
const int32_t kStateBesideOpenedProbation = 5;
const int32_t kStateOfMovedService = 3;

bool HasChannelsOfItsOwn(const IPCDEVICE* d) {
  return d->GetDeviceType() == IPC_KIND_RECORDER || (d->GetDeviceType() == IPC_KIND_CAMERA && d->IsMultiSensor() != 0);
}

int32_t PostMarking(IPCAPPCONTEXT* context, uint32_t* outId, IPCAppCloudChannelServiceTask::Command command,
                    const IPCChannelServiceArgs& args) {
  return context->PostTask(new IPCAppCloudChannelServiceTask(outId, context, command, args), 0);
}

}  // namespace

void IPCAppCloudChannelServiceTask::MarkChangedChannels() {
  if (iErrorCode != IPC_OK) return;
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  if (store == nullptr || lists == nullptr) return;
  const bool opened = eCommand == kOpenProbation;
  const char* deviceId = opened ? acDeviceId : acDestDeviceId;
  std::vector<int32_t> channels;
  if (lists->Lock() != 0) return;
  // Only a device of the account's cloud list is marked.
  IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, deviceId);
  if (d != nullptr && !opened) channels.push_back(iDestChannel);
  if (d != nullptr && opened && HasChannelsOfItsOwn(d)) {
    IPCChannelList* list = d->GetChannelList();
    for (int32_t i = 0; i < list->Count(); ++i) {
      const IPCChannel* c = list->Get(i);
      if (c != nullptr && c->GetChannelId() != iChannel) channels.push_back(c->GetChannelId());
    }
  }
  lists->Unlock();
  // The context takes its own lock: it is not taken under the list's.
  QZWCloudServiceInfo_s info{};
  info.state = opened ? kStateBesideOpenedProbation : kStateOfMovedService;
  for (int32_t channel : channels) store->SetChannelServiceInfo(deviceId, channel, &info, 0, 0, 1, iKind);
}

int32_t IPCAPPCONTEXT::CloudReqOpenProbationService(uint32_t* outId, const char* deviceId, int32_t channel,
                                                    int32_t deviceType, int32_t kind) {
  if (deviceId == nullptr && kind != IPC_SERVICE_KIND_ACCOUNT) return IPC_ERR_ARGUMENT;
  IPCChannelServiceArgs a;
  a.deviceId = deviceId;
  a.channel = channel;
  a.deviceType = deviceType;
  a.kind = kind;
  return PostMarking(this, outId, IPCAppCloudChannelServiceTask::kOpenProbation, a);
}

int32_t IPCAPPCONTEXT::CloudReqStorageTransferService(uint32_t* outId, const char* sourceDeviceId,
                                                      int32_t sourceChannel, const char* destDeviceId,
                                                      int32_t destChannel, int32_t kind) {
  if (outId == nullptr || sourceDeviceId == nullptr || destDeviceId == nullptr) return IPC_ERR;
  IPCChannelServiceArgs a;
  a.deviceId = sourceDeviceId;
  a.channel = sourceChannel;
  a.destDeviceId = destDeviceId;
  a.destChannel = destChannel;
  a.kind = kind;
  return PostMarking(this, outId, IPCAppCloudChannelServiceTask::kTransferService, a);
}
