// Request functions of the device-group handler tasks: each checks its
// texts and counts, then posts its task to the handler thread (result on
// appout).
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_devices/ipc_group_handler_tasks.h"

namespace {

// Both limits leave one byte of the fixed-size text for its ending zero.
const size_t kGroupIdMax = IPC_GROUP_ID_SIZE - 1;
const size_t kGroupNameMax = IPC_GROUP_TASK_NAME_BYTES - 1;

// A text that is too long is refused rather than cut, since a shortened id would name a different
// group or none.
bool GroupIdFits(const char* id) { return id != nullptr && id[0] != '\0' && strlen(id) <= kGroupIdMax; }
// strlen counts bytes, so a name in a multi-byte encoding reaches the limit with fewer characters.
bool GroupNameFits(const char* name) {
  return name != nullptr && name[0] != '\0' && strlen(name) <= kGroupNameMax;
}
// An empty list is an argument error, not a request that does nothing. Only the pointer and the
// count are checked here, not the content of the entries.
bool GroupEntriesFit(const QZWDEVICEGROUPDEVICEINFO_s* entries, int32_t count) {
  return entries != nullptr && count > 0 && count <= IPC_GROUP_ENTRY_LIMIT;
}

// The input is a local of the calling request function and ends when that returns, so the task's
// constructor has to take over whatever the task needs later. The 0 given to PostTask selects the
// handler thread.
int32_t PostGroupTask(IPCAPPCONTEXT* context, uint32_t* outId, GroupHandlerCommand command,
                      const GroupHandlerInput& input) {
  return context->PostTask(new IPCAppCloudDeviceGroupTask(outId, context, command, input), 0);
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqAddDeviceGroup(uint32_t* outId, const char* deviceGroupName) {
  if (!GroupNameFits(deviceGroupName)) return IPC_ERR_ARGUMENT;
  GroupHandlerInput in;
  in.name = deviceGroupName;
  return PostGroupTask(this, outId, GROUP_HANDLER_ADD, in);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteDeviceGroup(uint32_t* outId, const char* deviceGroupId) {
  if (!GroupIdFits(deviceGroupId)) return IPC_ERR_ARGUMENT;
  GroupHandlerInput in;
  in.groupId = deviceGroupId;
  return PostGroupTask(this, outId, GROUP_HANDLER_DELETE, in);
}

int32_t IPCAPPCONTEXT::CloudReqSetDeviceGroupName(uint32_t* outId, const char* deviceGroupId,
                                                  const char* deviceGroupName) {
  if (!GroupIdFits(deviceGroupId) || !GroupNameFits(deviceGroupName)) return IPC_ERR_ARGUMENT;
  GroupHandlerInput in;
  in.groupId = deviceGroupId;
  in.name = deviceGroupName;
  return PostGroupTask(this, outId, GROUP_HANDLER_RENAME, in);
}

int32_t IPCAPPCONTEXT::CloudReqMoveDeviceBetweenDeviceGroup(uint32_t* outId, const QZWDEVICEGROUPDEVICEINFO_s* entries,
                                                            int32_t count, const char* srcDeviceGroupId,
                                                            const char* destDeviceGroupId) {
  // All three arguments are checked before the input is filled, so a refused move posts nothing.
  if (!GroupEntriesFit(entries, count) || !GroupIdFits(srcDeviceGroupId) || !GroupIdFits(destDeviceGroupId)) {
    return IPC_ERR_ARGUMENT;
  }
  GroupHandlerInput in;
  in.entries = entries;
  in.count = count;
  // The source goes into groupId and the destination into destGroupId; swapping them would turn
  // the move round.
  in.groupId = srcDeviceGroupId;
  in.destGroupId = destDeviceGroupId;
  return PostGroupTask(this, outId, GROUP_HANDLER_MOVE, in);
}

// There is no source group to pass, so groupId is left unset and the command alone tells the task
// which kind of move this is.
int32_t IPCAPPCONTEXT::CloudReqMoveDevicesFromMultiGroup(uint32_t* outId, const QZWDEVICEGROUPDEVICEINFO_s* entries,
                                                         int32_t count, const char* destDeviceGroupId) {
  if (!GroupEntriesFit(entries, count) || !GroupIdFits(destDeviceGroupId)) return IPC_ERR_ARGUMENT;
  GroupHandlerInput in;
  in.entries = entries;
  in.count = count;
  in.destGroupId = destDeviceGroupId;
  return PostGroupTask(this, outId, GROUP_HANDLER_MOVE_MULTI, in);
}

int32_t IPCAPPCONTEXT::CloudReqUpdateModeForDeviceGroup(uint32_t* outId, const char* deviceGroupId,
                                                        int32_t activeMode) {
  // Only modes 1 and 2 are accepted; 0 or 3, for example, returns IPC_ERR_ARGUMENT.
  if (!GroupIdFits(deviceGroupId) || (activeMode != 1 && activeMode != 2)) return IPC_ERR_ARGUMENT;
  GroupHandlerInput in;
  in.groupId = deviceGroupId;
  in.mode = activeMode;
  return PostGroupTask(this, outId, GROUP_HANDLER_UPDATE_MODE, in);
}

int32_t IPCAPPCONTEXT::CloudReqUpdateDeviceAlarmConfig(uint32_t* outId, const char* deviceGroupId, int32_t modeId,
                                                       int32_t switchMask, const QZWDEVICEGROUPDEVICEINFO_s* entries,
                                                       int32_t count) {
  const int32_t known = QZW_ALARM_SWITCH_ALARM | QZW_ALARM_SWITCH_CAMERA | QZW_ALARM_SWITCH_VIDEO_BLOCK;
  // The mask needs both tests. A mask of 0 fails the first, as it selects no switch; the camera
  // bit together with an unknown bit passes the first but fails the second. The alarm and camera
  // bits together pass both.
  if (!GroupIdFits(deviceGroupId) || (modeId != 1 && modeId != 2) || (switchMask & known) == 0 ||
      (switchMask & ~known) != 0 || !GroupEntriesFit(entries, count)) {
    return IPC_ERR_ARGUMENT;
  }
  GroupHandlerInput in;
  in.groupId = deviceGroupId;
  in.mode = modeId;
  in.switches = switchMask;
  in.entries = entries;
  in.count = count;
  return PostGroupTask(this, outId, GROUP_HANDLER_UPDATE_ALARM, in);
}
