// Target tracking, people filter and sensor linkage tasks
// (ipc_detect_track_tasks.h).
#include "engine/tasks/detect_alarm/ipc_detect_track_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Whether the channel's head can zoom: its PTZ capability has a zoom range.
int32_t TrackZoom(const IPCDEVICE* device, int32_t channel) {
  // A missing capability block counts as no zoom. One non-zero bound is enough: a range of 0 to 0
  // gives 0, a range of 0 to 4 gives 1.
  const PTZCapabilityInfo* ptz = device->GetPTZCapability(channel);
  return ptz != nullptr && (ptz->position_zoom_range.min != 0.0f || ptz->position_zoom_range.max != 0.0f) ? 1 : 0;
}

// The area kind a people filter target names; -1 for the other targets.
int32_t AreaKindOf(int32_t target) {
  // Takes one exact target, not a mask: 4 gives DETECT_INTRUSION, while 1, 2, 32 or a sum such as
  // 12 gives -1. Send tests for a result of 0 or more before it uses the kind.
  switch (target) {
    case PEOPLE_FILTER_INTRUSION: return DETECT_INTRUSION;
    case PEOPLE_FILTER_REGION_ENTRANCE: return DETECT_REGION_ENTRANCE;
    case PEOPLE_FILTER_REGION_EXITING: return DETECT_REGION_EXITING;
    default: return -1;
  }
}

}  // namespace

// ---- People filter ----

IPCAppDevSetAIPeopleEnhanceOnTask::IPCAppDevSetAIPeopleEnhanceOnTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                     const DeviceRef& ref, int32_t target,
                                                                     int32_t enabled)
    : IPCDetectDeviceTask(outRequestId, context, ref, -1, DETECT_TEXT_SUCCESS, DETECT_TEXT_FAILED,
                          DETECT_TEXT_TIMEOUT),
      target(target),
      enabled(enabled) {}

// Works on a local copy of the stored lines, because the request carries the whole set, not a
// change to one line. The model itself stays untouched until OnResponse, so a failed request
// leaves it as it was. The caller must hold the list lock, since `stored` points into the device;
// Send gets here through SendLocked.
int32_t IPCAppDevSetAIPeopleEnhanceOnTask::SendLines(QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
  const LineCrossingDetectionConfig* stored = device->GetLineCrossingDetection();
  IPCLineRegion lines[IPC_DEVICE_REGIONS];
  // The stored count is not relied on as an index: with room for four lines, -1 becomes 0 and 6
  // becomes 4, which keeps the loop below inside the array.
  const int32_t count = stored->lineCount < 0 ? 0 : (stored->lineCount > IPC_DEVICE_REGIONS ? IPC_DEVICE_REGIONS
                                                                                             : stored->lineCount);
  // Copies the full array, not just `count` entries, so no line handed on is left uninitialised.
  memcpy(lines, stored->lines, sizeof(lines));
  for (int32_t i = 0; i < count; ++i) lines[i].tail = enabled;
  const int32_t channel = deviceRef.iChannel;
  // One bit from the kind table asks both capability questions below, people and vehicle.
  const int32_t bit = DetectKindOf(DETECT_LINE_CROSSING)->targetBit;
  return ipc->SetLineCrossingRegions(count, TrackZoom(device, channel), device->GetModuleSpec(channel),
                                     device->HasAICapabilityBit(bit, channel), device->HasVehicleEnhanceBit(bit, channel),
                                     lines, queue, route);
}

// The same copy, change and resend as SendLines, for the area kinds; it also needs the list lock
// held. Unlike the lines, an empty set ends here with IPC_ERR instead of going out with a count of
// 0.
int32_t IPCAppDevSetAIPeopleEnhanceOnTask::SendAreas(int32_t areaKind, QZWCOMMHLIPC* ipc, RecordQueue* queue,
                                                     DeviceRoute route) {
  const DetectionConfig* stored = device->GetDetectionConfig(areaKind);
  if (stored == nullptr || stored->regionCount <= 0) return IPC_ERR;  // nothing to filter: nothing sent
  IPCRegionEntry areas[IPC_DEVICE_REGIONS];
  if (device->CopyDetectionRegions(areaKind, areas) != 0) return IPC_ERR;
  // Only the upper bound needs a clamp, as zero and negative counts have already returned.
  const int32_t count = stored->regionCount > IPC_DEVICE_REGIONS ? IPC_DEVICE_REGIONS : stored->regionCount;
  for (int32_t i = 0; i < count; ++i) areas[i].tail[0] = enabled;
  const int32_t channel = deviceRef.iChannel;
  const int32_t bit = DetectKindOf(areaKind)->targetBit;
  RegionAddContext options;
  InitRegionAddContext(&options, TrackZoom(device, channel), device->GetModuleSpec(channel),
                         device->HasAICapabilityBit(bit, channel), device->HasVehicleEnhanceBit(bit, channel));
  return ipc->SetDetectionRegions(areaKind, count, &options, areas, queue, route);
}

// Picks the request by exact target, so a combination such as 3 matches no branch and ends in
// IPC_ERR. The order of the tests is free, because each target fits one branch only.
int32_t IPCAppDevSetAIPeopleEnhanceOnTask::Send() {
  return SendLocked([this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) -> int32_t {
    if (target == PEOPLE_FILTER_MOTION) return ipc->SetMotionPeopleVehicle(&enabled, nullptr, queue, route);
    if (target == PEOPLE_FILTER_LINE_CROSSING) return SendLines(ipc, queue, route);
    if (AreaKindOf(target) >= 0) return SendAreas(AreaKindOf(target), ipc, queue, route);
    if (target == PEOPLE_FILTER_TARGET_TRACK) {
      // Turning the filter on also turns tracking on. Turning it off passes null for the tracking
      // switch and sends only the filter, so the two cases are not mirror images.
      const int32_t on = 1;
      return ipc->SetTargetTrack(enabled != 0 ? &on : nullptr, &enabled, nullptr, queue, route);
    }
    return IPC_ERR;
  });
}

// Repeats in the model what Send put in its request, with the same choice by target. IPC_OK comes
// back on failure too: the outcome stays in iErrorCode, and the return value does not carry it.
int32_t IPCAppDevSetAIPeopleEnhanceOnTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  // Send's lock ended with SendLocked, so the model may have changed during the wait. Pointers and
  // counts are therefore fetched again under this lock, not kept from Send.
  IPCDeviceListLock lock(pContext);
  if (target == PEOPLE_FILTER_MOTION) {
    device->SetMotionPeopleEnabled(enabled);
  } else if (target == PEOPLE_FILTER_LINE_CROSSING) {
    LineCrossingDetectionConfig* stored = device->GetLineCrossingDetection();
    // Stops at the smaller of the stored count and the array size; a negative count runs no pass.
    for (int32_t i = 0; i < stored->lineCount && i < IPC_DEVICE_REGIONS; ++i) stored->lines[i].tail = enabled;
  } else if (DetectionConfig* stored = device->GetDetectionConfig(AreaKindOf(target))) {
    for (int32_t i = 0; i < stored->regionCount && i < IPC_DEVICE_REGIONS; ++i) stored->regions[i].tail[0] = enabled;
  } else if (target == PEOPLE_FILTER_TARGET_TRACK) {
    // Reached only when GetDetectionConfig gave null for the -1 that AreaKindOf returns for this
    // target. Tracking's filter is a word of its own, not part of a detection config.
    device->GetTargetTrackWords()->peopleEnabled = enabled;
  }
  return IPC_OK;
}

// ---- Sensor linkage ----

IPCAppDevSetMultiSensorLinkageOnTask::IPCAppDevSetMultiSensorLinkageOnTask(uint32_t* outRequestId,
                                                                           IPCAPPCONTEXT* context,
                                                                           const DeviceRef& ref, int32_t enabled,
                                                                           int32_t entry, int32_t linkageKind)
    : IPCDetectDeviceTask(outRequestId, context, ref, -1, DETECT_TEXT_SUCCESS, DETECT_TEXT_FAILED,
                          DETECT_TEXT_TIMEOUT),
      enabled(enabled),
      entry(entry),
      linkageKind(linkageKind) {}

int32_t IPCAppDevSetMultiSensorLinkageOnTask::Send() {
  return SendLocked([this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
    // The linkages belong to the camera itself, not to one of its sensors.
    route.channel = -1;
    route.nvrForward = -1;
    // `route` is the lambda's own copy, so the two resets above affect this request alone.
    return ipc->SetMultiSensorLinkage(enabled, linkageKind, entry, queue, route);
  });
}

// Looks the entry up by its number, not its position in the list. With no list for the kind, or no
// entry of that number, nothing is stored and the task still ends as it would have.
int32_t IPCAppDevSetMultiSensorLinkageOnTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  IPCDeviceListLock lock(pContext);
  QZArrayList<QZWMultiSensorLinkage_s>* list = device->GetMultiSensorLinkageList(linkageKind);
  for (int32_t i = 0; list != nullptr && i < list->Count(); ++i) {
    QZWMultiSensorLinkage_s* e = list->Get(i);
    if (e != nullptr && e->entryNumber == entry) {
      e->enabled = enabled;
      break;
    }
  }
  return IPC_OK;
}

// ---- Tracking switch ----

IPCAPPDEVICEGETTARGETTRACKSTATUSTASK::IPCAPPDEVICEGETTARGETTRACKSTATUSTASK(uint32_t* outRequestId,
                                                                           IPCAPPCONTEXT* context,
                                                                           const DeviceRef& ref)
    : IPCPtzRemoteTask(outRequestId, context, ref, ref.iChannel, ptztext::kGetPreset, PTZ_EXTRA_COMM_ID) {}

int32_t IPCAPPDEVICEGETTARGETTRACKSTATUSTASK::Send() {
  return SendOn(PTZ_ROUTE_REF_CHANNEL, [this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
    // The channel answers for itself: no recorder forward.
    route.nvrForward = -1;
    // Kept for OnResponse, which must look for the answer under the same channel this request went
    // out on.
    sentRoute = route;
    return ipc->GetTargetTrack(queue, route);
  });
}

int32_t IPCAPPDEVICEGETTARGETTRACKSTATUSTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  // The answer is read by comm id and channel, and its status replaces iErrorCode. A request that
  // arrived well can thus still end as a failure when its answer cannot be taken over.
  iErrorCode = pContext->PeekTargetTrackStatus(&iSubCode, device, iCommRequestId, sentRoute.channel);
  return IPC_OK;
}

IPCAPPDEVICESETTARGETTRACKSTATUSTASK::IPCAPPDEVICESETTARGETTRACKSTATUSTASK(uint32_t* outRequestId,
                                                                           IPCAPPCONTEXT* context,
                                                                           const DeviceRef& ref, int32_t enabled,
                                                                           int32_t people)
    : IPCPtzRemoteTask(outRequestId, context, ref, ref.iChannel, tracktext::kSaveTracking),
      enabled(enabled),
      people(people) {}

int32_t IPCAPPDEVICESETTARGETTRACKSTATUSTASK::Send() {
  return SendOn(PTZ_ROUTE_REF_CHANNEL, [this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
    // Stored in the task rather than asked again later, so that OnResponse judges by what was
    // really sent.
    peopleSent = device->HasAICapabilityBit(PEOPLE_FILTER_TARGET_TRACK, deviceRef.iChannel);
    // A real 0 is passed by address, unlike the null used for a people filter that is not offered:
    // the vehicle filter is part of the request each time.
    const int32_t vehicle = 0;
    return ipc->SetTargetTrack(&enabled, peopleSent != 0 ? &people : nullptr, &vehicle, queue, route);
  });
}

int32_t IPCAPPDEVICESETTARGETTRACKSTATUSTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  IPCDeviceListLock lock(pContext);
  IPCDEVICE::TargetTrackWords* words = device->GetTargetTrackWords();
  words->enabled = enabled;
  // Without the capability the model keeps its old filter value. With enabled 1 and people 1 on a
  // channel lacking bit 32, only `enabled` changes.
  if (peopleSent != 0) words->peopleEnabled = people;
  return IPC_OK;
}
