/*
 * Runs each query or setting as a chain of numbered steps: OnStart picks the first, Send issues
 * the request of the current one, and OnResponse reads the answer and either sets the next step or
 * ends the chain with SetStep(-1). Requests are built in SendOnRoute, which holds the device-list
 * lock through UnderLock while it works out the route. The steps share iCommRequestId, by which an
 * answer is read, and iErrorCode, which carries the outcome to the result OnStop posts. An error
 * left by one step therefore stays with the task unless a later step clears it.
 */
#include "engine/tasks/audio_image/ipc_imgset_tasks.h"

#include <string.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The video stream texts of the capability read: success, failure, time-out.
enum { kStreamInfoSuccess = 651, kStreamInfoFailure = 652, kStreamInfoTimeout = 653 };

// The records the model keeps take one region a stream.
const int kImgsetRegionsPerStream = 1;

}  // namespace

// The id starts as IPC_ERR and is replaced only by what build returns, so a lock that cannot be
// taken and a device without this kind of request object both count as a failed send. Both
// templates are defined in this source file, so tasks using them must be defined here too.
template <typename Build>
int32_t IPCImgsetExecutorTask::SendOnRoute(bool channelRoute, Build build) {
  int32_t id = IPC_ERR;
  UnderLock([&] {
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
    if (ipc == nullptr) return;
    // The device's own route, with no channel and no forward value; for a channel route MakeRoute
    // then fills it in for iChannelIndex.
    DeviceRoute route = DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, -1);
    if (channelRoute) pDevice->MakeRoute(&route, DeviceKey{pDevice->GetDeviceID(), iListType, iChannelIndex});
    id = build(ipc, route);
  });
  return id;
}

// When the lock cannot be taken, f does not run at all. A caller that gets a value out through a
// capture must therefore give it a sensible default first, as DeviceKind does with -1 and
// SendOnRoute with IPC_ERR.
template <typename F>
bool IPCImgsetExecutorTask::UnderLock(F f) {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  if (pDevice == nullptr || list == nullptr || list->Lock() != 0) return false;
  f();
  list->Unlock();
  return true;
}

int32_t IPCImgsetExecutorTask::DeviceKind() {
  int32_t kind = -1;
  UnderLock([&] { kind = pDevice->GetDeviceType(); });
  return kind;
}

int32_t IPCImgsetExecutorTask::OnStop() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, -1, 0, 0, nullptr);
}

// Only ever adds an error: a good read does not clear a code the answer already brought, and a
// failed read does not replace one.
void IPCImgsetExecutorTask::TakePeek(int32_t peekResult) {
  if (peekResult != IPC_OK && iErrorCode == IPC_OK) iErrorCode = IPC_ERR;
}

// ---- video capability ----

int32_t IPCAppDeviceGetCapabilityTask::OnStart() {
  // A kind that could not be read (-1) is not a camera and so takes the recorder step.
  return SetStep(DeviceKind() == IPC_KIND_CAMERA ? kStreamCapabilityStep : kRecorderCapabilityStep);
}

// The recorder step passes the channel index as an argument besides the route; the other steps
// address the channel by the route alone.
int32_t IPCAppDeviceGetCapabilityTask::Send(int32_t step) {
  return SendOnRoute(true, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) -> int32_t {
    RecordQueue* q = CommAnswerQueue();
    switch (step) {
      case kStreamCapabilityStep: return ipc->GetVideoStreamCapability(q, route);
      case kRecorderCapabilityStep: return ipc->GetVideoCapability(iChannelIndex, q, route);
      case kVideoConfStep: return ipc->GetVideoConf(q, route, nullptr);
      case kStreamsStep: return ipc->GetVideoStreams(q, route, nullptr);
      default: return IPC_ERR;
    }
  });
}

// A camera goes 11 then 14, or 11, 13, 14 when its stream capability does not read; a recorder's
// channel has step 12 alone. Failure in step 12, 13 or 14 is final, while failure in step 11 leads
// to the fallback.
int32_t IPCAppDeviceGetCapabilityTask::OnResponse(int32_t step) {
  // The answers are read whatever their result: the readers' outcome is
  // the step's.
  int32_t status = iErrorCode == IPC_OK ? 0 : IPC_ERR;
  const int32_t id = iCommRequestId;
  if (step == kStreamCapabilityStep) {
    if (pContext->PeekVideoStreamCapability(&status, pDevice, id, iChannelIndex) == IPC_OK) return SetStep(kStreamsStep);
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Get IPC video capability faild\n");
    // Older firmware has no stream capability: its offered configurations
    // stand in, and their outcome is the task's.
    iErrorCode = IPC_OK;
    // Cleared together with the main code. TakePeek never clears an error, so a code left from the
    // capability step would outlive a good read of the configurations.
    iSubCode = 0;
    return SetStep(kVideoConfStep);
  }
  if (step == kRecorderCapabilityStep) {
    // One answer feeds both readers. The results are combined with OR, so the second reader runs
    // even when the first failed, and one failure is enough to fail the step.
    int32_t r = pContext->PeekVideoCapability(&status, pDevice, id, iChannelIndex);
    r |= pContext->PeekVideoStreams(&status, pDevice, id, iChannelIndex);
    if (r != IPC_OK) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Get NVR video capability faild\n");
    TakePeek(r);
    return SetStep(-1);
  }
  if (step == kVideoConfStep) {
    const int32_t r = pContext->PeekVideoConf(&status, pDevice, id, iChannelIndex);
    // The stream settings are asked for only after the configurations were read; otherwise the
    // task ends here with the error.
    if (r == IPC_OK) return SetStep(kStreamsStep);
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Get NVR video capability by video_conf faild\n");
    TakePeek(r);
    return SetStep(-1);
  }
  // Step 14, the last one of a camera: as on a recorder, two readers share the one answer and
  // either can fail the step.
  int32_t sub = iErrorCode == IPC_OK ? 0 : IPC_ERR;
  int32_t r = pContext->PeekAVInfo(&sub, pDevice, id, iChannelIndex);
  r |= pContext->PeekAVStreamPair(&sub, pDevice, id, iChannelIndex);
  if (r != IPC_OK) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Get IPC video info faild\n");
  TakePeek(r);
  return SetStep(-1);
}

// Replaces the plain texts of the base with those of the video streams.
int32_t IPCAppDeviceGetCapabilityTask::OnStop() {
  return PostResultFormatted(kStreamInfoSuccess, kStreamInfoFailure, kStreamInfoTimeout, -1, 0, 0, nullptr);
}

// ---- OSD capability ----

int32_t IPCAppDeviceGetOsdCapabilityTask::OnStart() {
  // A kind that could not be read (-1) also ends the task here without a request.
  if (DeviceKind() == IPC_KIND_CAMERA) return SetStep(kCapabilityStep);
  // Nothing to ask of another kind: the task ends with result 0.
  return SetStep(-1);
}

int32_t IPCAppDeviceGetOsdCapabilityTask::Send(int32_t step) {
  if (step != kCapabilityStep) return IPC_ERR;
  return SendOnRoute(true, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    return ipc->GetOsdCapability(CommAnswerQueue(), route);
  });
}

// The step number is not looked at, because this task has a single step that sends.
int32_t IPCAppDeviceGetOsdCapabilityTask::OnResponse(int32_t) {
  int32_t status = iErrorCode == IPC_OK ? 0 : IPC_ERR;
  const int32_t r = pContext->PeekOsdCapability(&status, pDevice, iCommRequestId, iChannelIndex);
  if (r != IPC_OK) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Get IPC osd capability faild\n");
  TakePeek(r);
  return SetStep(-1);
}

// ---- regions of interest, read ----

int32_t IPCAppDeviceGetROIRegionInfoTask::Send(int32_t step) {
  if (step != kRegionsStep && step != kSwitchStep) return IPC_ERR;
  return SendOnRoute(true, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    return step == kRegionsStep ? ipc->GetROIRegions(CommAnswerQueue(), route)
                                : ipc->GetROIInfo(CommAnswerQueue(), route);
  });
}

// A camera is done after the regions. A recorder goes on to the switch step, but only when the
// regions were read without error, so the first failure is the one reported.
int32_t IPCAppDeviceGetROIRegionInfoTask::OnResponse(int32_t step) {
  int32_t status = 0;
  if (step == kRegionsStep) {
    TakePeek(pContext->PeekROIRegions(&status, pDevice, iCommRequestId, iChannelIndex));
    const bool recorder = DeviceKind() == IPC_KIND_RECORDER;
    return SetStep(recorder && iErrorCode == IPC_OK ? kSwitchStep : -1);
  }
  TakePeek(pContext->PeekROIInfo(&status, pDevice, iCommRequestId, iChannelIndex));
  return SetStep(-1);
}

// ---- regions of interest, write ----

int32_t IPCAppDeviceSetROIRegionInfoTask::OnStart() {
  // The switches are sent only when one differs from the stored records
  // (the channel's on a recorder, the device's on a camera; a channel that
  // is not there has nothing to compare, and both are sent).
  bool differs = true;
  UnderLock([&] {
    const IPCRoiInfo* main = nullptr;
    const IPCRoiInfo* minor = nullptr;
    if (pDevice->GetDeviceType() == IPC_KIND_CAMERA) {
      main = pDevice->GetMainROIRegion();
      minor = pDevice->GetMinorROIRegion();
    } else if (IPCChannel* c = pDevice->GetChannelList()->FindChannel(iChannelIndex)) {
      main = c->GetMainROIRegion();
      minor = c->GetMinorROIRegion();
    }
    // For example, with 1 and 0 stored, asking for 1 and 1 starts at the switch step, while asking
    // for 1 and 0 goes straight to the regions. If either record is missing, or the lock was not
    // taken, differs keeps its true and the switches are sent.
    if (main != nullptr && minor != nullptr) differs = main->enabled != iMain.enabled || minor->enabled != iMinor.enabled;
  });
  return SetStep(differs ? kSwitchStep : kRegionsStep);
}

int32_t IPCAppDeviceSetROIRegionInfoTask::Send(int32_t step) {
  if (step != kSwitchStep && step != kRegionsStep) return IPC_ERR;
  return SendOnRoute(true, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    RecordQueue* q = CommAnswerQueue();
    if (step == kSwitchStep) return ipc->EnableROI(iMain.enabled, iMinor.enabled, q, route);
    // The region count is one a stream, so each pointer below refers to a single rectangle or
    // level; a larger count would need arrays here.
    const RegionRect main = {iMain.x, iMain.y, iMain.width, iMain.height};
    const RegionRect minor = {iMinor.x, iMinor.y, iMinor.width, iMinor.height};
    const int mainLevel = iMain.level, minorLevel = iMinor.level;
    return ipc->SetROIRegions(kImgsetRegionsPerStream, &main, &mainLevel, kImgsetRegionsPerStream, &minor,
                              &minorLevel, q, route);
  });
}

int32_t IPCAppDeviceSetROIRegionInfoTask::OnResponse(int32_t step) {
  // A refused switch step ends the task before the regions are sent, and refused regions end it
  // before the model is written.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  if (step == kSwitchStep) return SetStep(kRegionsStep);
  // Records go where OnStart compared them: on the device for a camera, on the channel otherwise.
  // A channel that has gone by now is skipped, and the task still succeeds because the device took
  // the settings.
  UnderLock([&] {
    if (pDevice->GetDeviceType() == IPC_KIND_CAMERA) {
      pDevice->SetMainROIRegion(&iMain);
      pDevice->SetMinorROIRegion(&iMinor);
    } else if (IPCChannel* c = pDevice->GetChannelList()->FindChannel(iChannelIndex)) {
      c->SetMainROIRegion(&iMain);
      c->SetMinorROIRegion(&iMinor);
    }
  });
  return SetStep(-1);
}

// ---- lock after failed logins ----

IPCAppDevGetUnusualDetectionTask::IPCAppDevGetUnusualDetectionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                   IPCDEVICE* device, int32_t listType)
    : IPCImgsetExecutorTask(outRequestId, context, device, listType, -1) {
  // What a device that leaves the values out is taken to have.
  iLock.enabled = 1;
  // OnResponse hands this same record to the parser, so the defaults have to be in place before an
  // answer is read.
  iLock.maxErrors = 10;
}

int32_t IPCAppDevGetUnusualDetectionTask::Send(int32_t step) {
  if (step != kLockStep) return IPC_ERR;
  // Sent on the device's own route, since the login lock belongs to the device and the constructor
  // sets the channel to -1.
  return SendOnRoute(false, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    return ipc->GetUnusualDetection(CommAnswerQueue(), route);
  });
}

int32_t IPCAppDevGetUnusualDetectionTask::OnResponse(int32_t) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
  // A missing request object is treated like an answer that did not parse: the sub-code becomes
  // IPC_ERR and the check below fails the task.
  iSubCode = ipc != nullptr ? ipc->OnGetUnusualDetection(iCommRequestId, &iLock) : IPC_ERR;
  // An answer that did not read is no value to keep, and the task failed.
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // Reached only after a good parse, so a partly filled record never gets into the model.
  UnderLock([&] { pDevice->SetUnusualDetection(&iLock); });
  return SetStep(-1);
}

int32_t IPCAppDevSetUnusualDetectionTask::Send(int32_t step) {
  if (step != kLockStep) return IPC_ERR;
  return SendOnRoute(false, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    return ipc->SetUnusualDetection(&iLock, CommAnswerQueue(), route);
  });
}

int32_t IPCAppDevSetUnusualDetectionTask::OnResponse(int32_t) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
  // Combined with OR, unlike the assignment in the get: a sub-code that came with the answer is
  // kept, so 5 stays 5 after a clean parse and still turns the result into IPC_ERR below.
  iSubCode |= ipc != nullptr ? ipc->OnSetUnusualDetection(iCommRequestId) : IPC_ERR;
  if (iSubCode != 0) iErrorCode = IPC_ERR;
  return SetStep(-1);
}

