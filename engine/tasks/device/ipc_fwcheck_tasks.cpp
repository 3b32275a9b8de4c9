// The firmware check task: the check, its state polled at most once a
// second, and what it found stored in the device's or the channel's blocks.
#include "engine/tasks/device/ipc_fwcheck_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_app_context_types.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device/qzwcommhlipc_cloud_records.h"
#include "engine/tasks/ipc_reader_wait.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Progress entry states.
const int32_t kFwcheckTasksEntryRemoved = 1;
const int32_t kEntryStarted = 3;

// StoreFindings copies sizeof(QZWNewFirmwareFlags_s) bytes out of and back into that block, so
// larger flags would run past its end.
static_assert(sizeof(QZWNewFirmwareFlags_s) <= sizeof(IPCCheckFwVersionResult),
              "the check-result block holds the three flags");

using devreader::ReaderListLock;
using devreader::ReaderRequestObject;

}  // namespace

IPCDevCheckUpgradeTask::IPCDevCheckUpgradeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                               int32_t listType, int32_t index)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType), channelIndex(index) {
  // The list type decides whether requests go through the cloud. A negative index addresses the
  // device itself and leaves the channel id at -1; any other index is turned into a channel id
  // first.
  int32_t via = device != nullptr ? device->GetRouteViaCloud(listType, 0) : 0;
  route = DeviceRouteOf(via, index >= 0 ? ChannelIndexToId(index) : -1, -1);
}

// OnStart and OnStop both come here with the same request id as key, so the second call finds the
// entry the first one made.
void IPCDevCheckUpgradeTask::ProgressEntry(int32_t state) {
  TASKINFO info;
  memset(&info, 0, sizeof(info));
  // Keyed by the request id: two checks at once keep an entry each.
  info.iTaskKey = static_cast<int32_t>(uiRequestID);
  info.iState = state;
  QZMessageClear(&info.progress);
  info.progress.iID = static_cast<int32_t>(uiRequestID);
  if (pContext != nullptr) pContext->UpdateTaskInfo(&info);
}

// The steps run check, status (repeated until the device is done), info, and then -1, which ends
// the task.
int32_t IPCDevCheckUpgradeTask::OnStart() {
  ProgressEntry(kEntryStarted);
  lastMs = PlatClockMonotonicMs();
  return SetStep(kStepCheck);
}

int32_t IPCDevCheckUpgradeTask::Send(int32_t step) {
  if (pDevice == nullptr || pContext == nullptr) return IPC_ERR;
  // One state request a second at most.
  if (step == kStepStatus && PlatClockMonotonicMs() - lastMs < kPollGapMs) return kNoRequest;
  ReaderListLock lock(pContext);
  QZWCOMMHLIPC* ipc = ReaderRequestObject(pDevice);
  if (ipc == nullptr) return IPC_ERR;
  if (step == kStepCheck) return ipc->CheckFwVersion(CommAnswerQueue(), route);
  if (step == kStepStatus) return ipc->GetCheckFwVer(CommAnswerQueue(), route);
  if (step == kStepInfo) return ipc->GetUpgradeInfo(CommAnswerQueue(), route);
  return kNoRequest;
}

int32_t IPCDevCheckUpgradeTask::CountPoll() {
  // Failed polls and polls that found the check still running share this count. The increment
  // comes first, so with a limit of 3 two answers would lead to another poll and the third would
  // end the task.
  if (++pollCount >= kMaxPolls) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "IPCAppDeviceCheckFirmwareUpgradeTask:: Get check firmware version action status timeout\n");
    iErrorCode = IPC_ERR_TIMEOUT;
    return SetStep(-1);
  }
  // A failed poll is not the task's result: the next poll may settle it.
  iErrorCode = IPC_OK;
  iSubCode = 0;
  lastMs = PlatClockMonotonicMs();
  return SetStep(kStepStatus);
}

int32_t IPCDevCheckUpgradeTask::OnStatus() {
  // A poll that got no good answer is only counted, because the device may still be checking.
  if (iErrorCode != IPC_OK) return CountPoll();
  lastMs = PlatClockMonotonicMs();
  int32_t status = -1;
  int32_t read = IPC_ERR;
  {
    // The block ends the lock before the logging and the step change below.
    ReaderListLock lock(pContext);
    QZWCOMMHLIPC* ipc = ReaderRequestObject(pDevice);
    if (ipc != nullptr) read = ipc->OnGetCheckFwVer(iCommRequestId, &status);
  }
  // Unlike a failed poll, an answer that arrived but cannot be read ends the task at once.
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "IPCAppDeviceCheckFirmwareUpgradeTask:: Failed to peek checking firmware version action status\n");
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  if (status == kCheckDone) return SetStep(kStepInfo);
  if (status == kCheckFailed || status == kCheckTimedOut) {
    iErrorCode = status == kCheckFailed ? IPC_ERR : IPC_ERR_TIMEOUT;
    return SetStep(-1);
  }
  // Any other state counts as not finished yet.
  return CountPoll();
}

int32_t IPCDevCheckUpgradeTask::StoreFindings() {
  // Held to the end of the method, because the result blocks belong to the device or its channel
  // and are written in place.
  ReaderListLock lock(pContext);
  QZWCOMMHLIPC* ipc = ReaderRequestObject(pDevice);
  IPCCheckFwVersionResult* result = nullptr;
  uint8_t* block = nullptr;
  if (channelIndex < 0) {
    result = pDevice->GetCheckFwVersionResult();
    block = pDevice->GetUpgradeInfo();
  } else {
    IPCChannelList* channels = pDevice->GetChannelList();
    // The index may be out of date by now: with 4 channels, index 4 gives no channel and the
    // method returns IPC_ERR.
    IPCChannel* channel = channelIndex < channels->Count() ? channels->Get(channelIndex) : nullptr;
    if (channel != nullptr) {
      result = channel->GetCheckFwVersionResult();
      block = channel->GetUpgradeInfo();
    }
  }
  // A channel the recorder does not have has no record to hold the findings.
  if (ipc == nullptr || result == nullptr || block == nullptr) return IPC_ERR;
  QZWNewFirmwareFlags_s flags;
  QZWUpgradeInfo_s info;
  // The stored blocks are copied in before the read, so whatever the read leaves untouched keeps
  // its earlier value when the structures are copied back.
  memcpy(&flags, result, sizeof(flags));
  memcpy(&info, block, sizeof(info));
  int32_t read = ipc->OnGetUpgradeInfo(iCommRequestId, &flags, &info);
  memcpy(result, &flags, sizeof(flags));
  memcpy(block, &info, sizeof(info));
  return read;
}

int32_t IPCDevCheckUpgradeTask::OnResponse(int32_t step) {
  // The status step goes first because it tolerates a failed request; for the other steps a
  // failure ends the task on the next line.
  if (step == kStepStatus) return OnStatus();
  if (iErrorCode != IPC_OK) return SetStep(-1);
  lastMs = PlatClockMonotonicMs();
  if (step == kStepCheck) return SetStep(kStepStatus);
  int32_t read = StoreFindings();
  // The sub-code keeps the raw read result, while iErrorCode gets the mapped one, and only on
  // failure.
  iSubCode = read;
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "IPCAppDeviceCheckFirmwareUpgradeTask:: Failed to peek check firmware version result\n");
    iErrorCode = IPCUtils::MapCommError(read);
  }
  return SetStep(-1);
}

int32_t IPCDevCheckUpgradeTask::OnStop() {
  // Removes the progress entry whatever the outcome was, then posts the single result with text
  // 238, 239 or 240.
  ProgressEntry(kFwcheckTasksEntryRemoved);
  return PostResultFormatted(238, 239, 240, -1, 0, 0, nullptr);
}
