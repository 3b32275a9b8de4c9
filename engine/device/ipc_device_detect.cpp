// A detection kind's records in the device record, by the kind's number.
#include "engine/device/ipc_device.h"

#include <string.h>

#include <algorithm>

namespace {

// The kind numbers of the request layer's kind table that this file maps.
enum {
  // This number lies inside the region range 2 to 13, yet its table entry below is null, so each
  // range check has to exclude it by name.
  kLineCrossing = 4,
  kFirstArea = 2,
  kLastRegionKind = 13,
  kLastKind = 19,
};

}  // namespace

// The array index is the kind itself, so the order of the entries must follow the kind numbers.
// Kinds 0, 1 and 4 give null, as does a number outside 0 to 19.
DetectionConfig* IPCDEVICE::GetDetectionConfig(int32_t kind) {
  IPCDeviceDetections& d = state.detections;
  DetectionConfig* byKind[] = {nullptr,           nullptr,          &d.intrusion,     &d.people,
                               nullptr,           &d.regionEntrance, &d.regionExiting, &d.loitering,
                               &d.gathering,      &d.fastMoving,     &d.parking,       &d.unattendedBaggage,
                               &d.objectRemove,   &d.abandonAndTaken, &d.defocus,      &d.sceneChange,
                               &d.audioException, &d.face,           &d.vehicle,       &d.cry};
  static_assert(sizeof(byKind) / sizeof(byKind[0]) == kLastKind + 1, "one entry a kind");
  return kind < 0 || kind > kLastKind ? nullptr : byKind[kind];
}

IPCDetectionAlarm* IPCDEVICE::GetDetectionAlarm(int32_t kind) {
  // Line crossing has to be answered before the table lookup, which would give null for kind 4.
  if (kind == kLineCrossing) return &state.detections.lineCrossing.alarm;
  DetectionConfig* c = GetDetectionConfig(kind);
  return c != nullptr ? &c->alarm : nullptr;
}

int32_t IPCDEVICE::SetDetectionRegions(int32_t kind, const IPCRegionEntry* regions, int32_t count) {
  // The kinds let through, 2 to 13 without 4, have non-null table entries, so the result of
  // GetDetectionConfig is used unchecked.
  if (kind < kFirstArea || kind > kLastRegionKind || kind == kLineCrossing) return -1;
  StoreRegions(GetDetectionConfig(kind), regions, count);
  return 0;
}

int32_t IPCDEVICE::CopyDetectionRegions(int32_t kind, IPCRegionEntry out[IPC_DEVICE_REGIONS]) {
  if (out == nullptr || kind < kFirstArea || kind > kLastRegionKind || kind == kLineCrossing) return -1;
  CopyRegions(*GetDetectionConfig(kind), out);
  return 0;
}

void IPCDEVICE::SetMotionRegions(const IPCMotionRegion* regions, int32_t count) {
  MotionDetectionConfig& m = state.detections.motion;
  // Null regions or a negative count store an empty set, and a larger count is cut to the array
  // size. With 0 only the count changes and the old entries stay in memory.
  count = regions != nullptr ? std::min(std::max(count, 0), IPC_DEVICE_MOTION_REGIONS) : 0;
  m.regionCount = count;
  if (count > 0) memcpy(m.regions, regions, sizeof(IPCMotionRegion) * static_cast<size_t>(count));
}
