// The device-group handler tasks: the operation table, the checks before
// sending, the requests and the results. The tree edits that follow a
// confirmed change are in ipc_group_handler_tree.cpp.
#include "engine/tasks/cloud_devices/ipc_group_handler_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Carries out the device-group commands against the cloud and repeats confirmed changes in the
// local group tree. One task class serves all the commands: eCommand selects the table row with
// the result texts and checks, the request in Send and the tree edit in OnResponse. The
// constructor copies the input, so the later stages do not depend on the caller's memory.
// CheckPrecondition has to pass before Send, which uses the context and the device-management
// object without testing them. ReportResult picks the texts from the same row.
struct GroupHandlerRow {
  GroupHandlerCommand command;
  int32_t texts[3];      // success, failure, time-out
  bool checksName;       // add and rename: a taken name sends nothing
  bool reportsNewGroup;  // the result carries the new group's id as its text
};

const GroupHandlerRow kGroupHandlerRows[] = {
    {GROUP_HANDLER_ADD, {66, 67, 68}, true, true},
    {GROUP_HANDLER_DELETE, {73, 74, 75}, false, false},
    {GROUP_HANDLER_RENAME, {76, 77, 78}, true, false},
    {GROUP_HANDLER_MOVE, {82, 83, 84}, false, false},
    {GROUP_HANDLER_MOVE_MULTI, {82, 83, 84}, false, false},
    {GROUP_HANDLER_UPDATE_MODE, {79, 80, 81}, false, false},
    {GROUP_HANDLER_UPDATE_ALARM, {537, 538, 540}, false, false},
};

// A command without a row gets the first one, the add row, so the order of the table matters. A
// new command needs its own row as well as its cases in Send and OnResponse.
const GroupHandlerRow& GroupHandlerRowOf(GroupHandlerCommand command) {
  for (const GroupHandlerRow& r : kGroupHandlerRows) {
    if (r.command == command) return r;
  }
  return kGroupHandlerRows[0];
}

// The cast is unchecked: what the context keeps as dm has to be a QZWCOMMHLIPCDM.
QZWCOMMHLIPCDM* GroupDm(IPCAPPCONTEXT* context) {
  return context != nullptr ? static_cast<QZWCOMMHLIPCDM*>(context->CommObjects().dm) : nullptr;
}

}  // namespace

IPCAppCloudDeviceGroupTask::IPCAppCloudDeviceGroupTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       GroupHandlerCommand command, const GroupHandlerInput& input)
    : IPCBaseCloudCommandTask(outRequestId, context), eCommand(command), iMode(input.mode), iSwitches(input.switches) {
  UtilCopyText(acGroupId, sizeof(acGroupId), input.groupId);
  UtilCopyText(acDestGroupId, sizeof(acDestGroupId), input.destGroupId);
  UtilCopyText(acName, sizeof(acName), input.name);
  // Brought into the range from 0 to IPC_GROUP_ENTRY_LIMIT before it is used as a pointer offset:
  // -3 becomes 0, and a count above the limit keeps the first entries up to it.
  int32_t count = input.count < 0 ? 0 : input.count > IPC_GROUP_ENTRY_LIMIT ? IPC_GROUP_ENTRY_LIMIT : input.count;
  if (input.entries != nullptr) entries.assign(input.entries, input.entries + count);
}

// Searches depth first through groups at all levels, comparing whole names with case. The root's
// own name is not compared, and a child that is no group is skipped. A missing tree counts as
// having no such name. The caller holds the group lock during the walk.
int32_t IPCAppCloudDeviceGroupTask::TreeHasGroupName(const IPCGroupTreeNode* root, const char* name) {
  if (root == nullptr || name == nullptr) return 0;
  for (int32_t i = 0; i < root->ChildCount(); ++i) {
    const IPCGroupTreeNode* child = root->ChildAt(i);
    if (!child->IsGroupNode()) continue;
    const IPCGroupInfo* g = child->GetGroupInfo();
    if (g != nullptr && strcmp(g->name, name) == 0) return 1;
    if (TreeHasGroupName(child, name) != 0) return 1;
  }
  return 0;
}

int32_t IPCAppCloudDeviceGroupTask::CheckPrecondition() {
  // Cleared first, so that ReportResult falls back to the row's failure text unless this check
  // sets a special one.
  iFailureText = -1;
  IPCDeviceListContext* lists = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  if (GroupDm(pContext) == nullptr || lists == nullptr) return IPC_ERR;
  if (GroupHandlerRowOf(eCommand).checksName) {
    if (lists->LockGroups() != 0) return IPC_ERR;
    // Looks at the local tree as it stands under the lock. A rename to the name the group already
    // bears is found as well, and so counts as taken.
    int32_t taken = TreeHasGroupName(*lists->GetGroupTreeRoot(0), acName);
    lists->UnlockGroups();
    if (taken != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppCloudDeviceGroupTask:: group name already exists\n");
      iFailureText = IPC_GROUP_NAME_TAKEN_TEXT;
      return IPC_ERR;
    }
  }
  if (eCommand == GROUP_HANDLER_UPDATE_MODE) return CheckAlarmConfigLoaded();
  return IPC_OK;
}

// A mode switch needs the mode's alarm switches in the tree first: when
// they were never loaded, the load runs (on the executor) and is waited
// for, bounded, with no lock held.
int32_t IPCAppCloudDeviceGroupTask::CheckAlarmConfigLoaded() {
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  int32_t loaded = 0;
  if (lists->LockGroups() != 0) return IPC_ERR;
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  IPCGroupTreeNode* group = root != nullptr ? root->FindGroup(acGroupId, false) : nullptr;
  const IPCGroupInfo* g = group != nullptr ? group->GetGroupInfo() : nullptr;
  // Mode 1 reads the first loaded mark and other modes the second. A group missing from the tree
  // leaves loaded at 0, so the load is started for it too.
  if (g != nullptr) loaded = g->extra[iMode == 1 ? 0 : 1];
  lists->UnlockGroups();
  if (loaded != 0) return IPC_OK;
  uint32_t id = 0;
  int32_t r = pContext->CloudReqGetDeviceAlarmConfigByPage(&id, acGroupId, iMode, 1);
  if (r != IPC_OK) return r;
  QZMESSAGE m;
  QZMessageClear(&m);
  if (IPCUtils::WaitForResult(id, IPC_GROUP_SUBTASK_WAIT_MS, &m, pContext->GetAppOutQueue(1)) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppCloudDeviceGroupTask:: alarm config load gave no result\n");
    return IPC_ERR_TIMEOUT;
  }
  // The outcome of the load becomes the outcome of this check: iParam0 is returned, so a failed
  // load keeps the mode change from being sent, and llParam, cut to 32 bits, is kept as the
  // sub-code.
  iSubCode = (int32_t)m.llParam;
  return m.iParam0;
}

int32_t IPCAppCloudDeviceGroupTask::Send() {
  QZWCOMMHLIPCDM* dm = GroupDm(pContext);
  RecordQueue* out = pContext->GetCommOutQueue(1);
  const int32_t n = (int32_t)entries.size();
  // Without entries the request gets a null list together with a count of 0.
  const QZWDEVICEGROUPDEVICEINFO_s* list = entries.empty() ? nullptr : entries.data();
  switch (eCommand) {
    case GROUP_HANDLER_ADD:
      return dm->AddDeviceGroup(acName, out);
    case GROUP_HANDLER_DELETE:
      return dm->DeleteDeviceGroup(acGroupId, out);
    case GROUP_HANDLER_RENAME:
      return dm->SetDeviceGroupName(acGroupId, acName, out);
    case GROUP_HANDLER_MOVE:
      return dm->MoveDeviceBetweenDeviceGroup(list, n, acGroupId, acDestGroupId, out);
    case GROUP_HANDLER_MOVE_MULTI:
      // No source group is passed here, unlike the plain move, which names both groups.
      return dm->MoveDevicesFromMultiGroups(list, n, acDestGroupId, out);
    case GROUP_HANDLER_UPDATE_MODE:
      return dm->UpdateModeForDeviceGroup(acGroupId, iMode, out);
    case GROUP_HANDLER_UPDATE_ALARM:
      return dm->UpdateDeviceAlarmConfig(acGroupId, iMode, list, n, iSwitches, out);
  }
  return IPC_ERR;
}

int32_t IPCAppCloudDeviceGroupTask::OnResponse() {
  // A refusal or a time-out changes nothing here.
  if (iErrorCode != 0) return 0;
  switch (eCommand) {
    case GROUP_HANDLER_ADD: {
      char id[QZW_DEVICE_GROUP_TEXT_SIZE] = {};
      iSubCode = GroupDm(pContext)->OnAddDeviceGroup(id, iCommRequestId);
      // The tree node and the result both need the new id, so an add without one, or with one that
      // cannot be stored whole, becomes a failure before the tree is touched.
      if (iSubCode != 0 || id[0] == '\0' || UtilCopyWholeText(acNewGroupId, sizeof(acNewGroupId), id) != 0) {
        iErrorCode = IPC_ERR;
        return 0;
      }
      AddToTree();
      break;
    }
    case GROUP_HANDLER_DELETE:
      DeleteFromTree();
      break;
    case GROUP_HANDLER_RENAME:
      // The cloud has already confirmed the new name, so a failure to store it locally is logged
      // and leaves the result a success.
      if (pContext->GetDeviceListContext()->RenameGroup(acGroupId, acName, 0) != 0) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppCloudDeviceGroupTask:: renamed group not stored\n");
      }
      break;
    case GROUP_HANDLER_MOVE:
    case GROUP_HANDLER_MOVE_MULTI:
      MoveInTree();
      break;
    case GROUP_HANDLER_UPDATE_MODE:
      UpdateModeInTree();
      break;
    case GROUP_HANDLER_UPDATE_ALARM:
      UpdateAlarmInTree();
      break;
  }
  return 0;
}

int32_t IPCAppCloudDeviceGroupTask::ReportResult() {
  const GroupHandlerRow& row = GroupHandlerRowOf(eCommand);
  // A text set by CheckPrecondition goes before the row's own: an add with a taken name reports
  // IPC_GROUP_NAME_TAKEN_TEXT instead of 67.
  int32_t failure = iFailureText > 0 ? iFailureText : row.texts[1];
  if (row.reportsNewGroup) {
    // The id is passed on only when the task ended without error; otherwise the text is empty, so
    // a receiver does not take an id from a failed add.
    return PostResultFormatted(row.texts[0], failure, row.texts[2], 2, -1, -1, iErrorCode == 0 ? acNewGroupId : "");
  }
  return PostResultFormatted(row.texts[0], failure, row.texts[2], -1, -1, -1, nullptr);
}
