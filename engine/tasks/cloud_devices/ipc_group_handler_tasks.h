// The handler tasks that change a device group of the account on the cloud
// (the device-manager object) and, once the cloud confirms, the cloud group
// tree the same way: add, delete, rename, move channels between groups or
// from several groups into one, switch a group's mode and set its alarm
// switches. Mode and alarm-switch changes are pushed on to the devices of
// the cloud list. A refusal or a time-out leaves the tree and dev.db as
// they were; a group that went away locally while the request ran stays
// gone (the cloud's change stands).
//
// Add and rename check the name first: a name that a group of the tree
// already has sends nothing and reports text 69.
//
// A mode switch reads the new mode's switches off the tree into one entry
// per device of the group (channel k the entry's k-th character) and tells
// each device from its entry; when the entries cannot all be kept no
// device is told and the switch reports failure (the cloud and the tree
// keep the new mode).
//
// Waits are bounded and never hold the group lock: the alarm-configuration
// load that a mode switch may need first, and the device requests a mode or
// alarm change posts, are each waited for at most IPC_GROUP_SUBTASK_WAIT_MS
// with the lock released (the tree is edited, the lock let go, then the
// devices are told).
//
// The operations are rows of one table; one class walks it.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/device/ipc_group_tree.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_GROUP_ENTRY_LIMIT 304
#define IPC_GROUP_TASK_NAME_BYTES 33
#define IPC_GROUP_SUBTASK_WAIT_MS 60000
#define IPC_GROUP_NAME_TAKEN_TEXT 69

enum GroupHandlerCommand : int32_t {
  GROUP_HANDLER_ADD = 0,
  GROUP_HANDLER_DELETE = 1,
  GROUP_HANDLER_RENAME = 2,
  GROUP_HANDLER_MOVE = 3,
  GROUP_HANDLER_MOVE_MULTI = 4,
  GROUP_HANDLER_UPDATE_MODE = 5,
  GROUP_HANDLER_UPDATE_ALARM = 6,
};

// What a request function hands its task (texts copied, entries copied).
struct GroupHandlerInput {
  const char* groupId = nullptr;      // the group changed, or the source of a move
  const char* destGroupId = nullptr;  // moves
  const char* name = nullptr;         // add, rename
  const QZWDEVICEGROUPDEVICEINFO_s* entries = nullptr;
  int32_t count = 0;
  int32_t mode = 0;      // the new active mode, or the mode whose switches change
  int32_t switches = 0;  // QZW_ALARM_SWITCH_* bits of an alarm change
};

class IPCAppCloudDeviceGroupTask : public IPCBaseCloudCommandTask {
 public:
  IPCAppCloudDeviceGroupTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, GroupHandlerCommand command,
                             const GroupHandlerInput& input);
  int32_t CheckPrecondition() override;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;

  // 1 when a group anywhere below root has the name, else 0.
  static int32_t TreeHasGroupName(const IPCGroupTreeNode* root, const char* name);

 private:
  int32_t CheckAlarmConfigLoaded();
  void AddToTree();
  void DeleteFromTree();
  void MoveInTree();
  void UpdateModeInTree();
  void UpdateAlarmInTree();
  // Posts the device requests of a mode or alarm change and waits for them.
  struct DevicePush;
  void PushToDevices(const std::vector<DevicePush>& pushes);

  GroupHandlerCommand eCommand;
  char acGroupId[IPC_GROUP_ID_SIZE] = {};
  char acDestGroupId[IPC_GROUP_ID_SIZE] = {};
  char acName[IPC_GROUP_TASK_NAME_BYTES] = {};
  char acNewGroupId[IPC_GROUP_ID_SIZE] = {};
  std::vector<QZWDEVICEGROUPDEVICEINFO_s> entries;
  int32_t iMode = 0;
  int32_t iSwitches = 0;
  int32_t iFailureText = -1;
};
