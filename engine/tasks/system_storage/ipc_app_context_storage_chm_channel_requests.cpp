// The app context's request functions for the cameras behind a recorder's
// channels (ipc_chm_channel_dev_task.h, ipc_chm_connect_info_task.h).
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/tasks/system_storage/ipc_chm_channel_dev_task.h"
#include "engine/tasks/system_storage/ipc_chm_connect_info_task.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"

int32_t IPCAPPCONTEXT::DevReqAddChannelDev(uint32_t* outId, const IPCDeviceId* id, int32_t channelIndex,
                                           const char* addText) {
  // One concrete channel is needed here, so -1 is refused, while DevReqGetNVRChannelConnectInfo
  // accepts it.
  if (channelIndex < 0 || channelIndex >= IPC_CHM_REPORT_CHANNELS) return IPC_ERR_ARGUMENT;
  // The text must fit together with its terminator: one byte less than IPC_CHM_ADD_TEXT_BYTES
  // passes, the full number is refused. strnlen stops at the limit, so a text without a terminator
  // is not read further. A null text is allowed and handed on as null.
  if (addText != nullptr && strnlen(addText, IPC_CHM_ADD_TEXT_BYTES) >= IPC_CHM_ADD_TEXT_BYTES) {
    return IPC_ERR_ARGUMENT;
  }
  return IPCStoragePostExecutor(this, id, [&](IPCDEVICE* device) {
    return new IPCAppAddChannelDevTask(outId, this, device, id->iListType, channelIndex, addText);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetNVRChannelConnectInfo(uint32_t* outId, const IPCDeviceId* id) {
  // Must come before the range check, which already reads the id.
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  if (id->iChannel < -1 || id->iChannel >= IPCAppGetNVRChannelConnectInfoTask::kMaxListed) return IPC_ERR_ARGUMENT;
  return IPCStoragePostExecutor(this, id, [&](IPCDEVICE* device) {
    return new IPCAppGetNVRChannelConnectInfoTask(outId, this, device, id->iListType, id->iChannel);
  });
}
