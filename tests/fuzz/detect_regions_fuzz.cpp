// Fuzz target: a device's region lists of the smart detections (areas,
// lines and motion rectangles) and its linkage capability texts, read as the
// detection load reads them. Whatever the reply, the count stays within the
// caller's room and the kind's capacity, nothing past that room is written,
// and a room above the capacity is refused with the count untouched.
//
// Input: one byte choosing the kind, one the caller's room, then the reply.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* g_rig = nullptr;
const int kSlots = DETECT_MOTION_REGION_CAPACITY + 8;

// The bytes from room on are still the fill.
template <typename T>
void Untouched(const T* slots, int room) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(slots + room);
  for (size_t i = 0; i < sizeof(T) * static_cast<size_t>(kSlots - room); ++i) {
    if (p[i] != 0x5a) abort();
  }
}

template <typename T>
void CheckCount(int result, int count, int room, int capacity, const T* slots) {
  if (room > capacity) {
    if (result != -1 || count != -7) abort();
    Untouched(slots, 0);
    return;
  }
  if (count < 0 || count > room) abort();
  Untouched(slots, count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_rig = fuzz::StartDeviceRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const int kind = static_cast<int>(in.Below(DETECT_KIND_COUNT + 1));  // one past the table too
  const int room = static_cast<int>(in.Below(kSlots));
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLIPC* device = g_rig->request;
  QZWCOMMUNICATION* engine = device->GetComm();
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);
  const int firstId = QZWCOMMUNICATION::GenCommID();
  const DetectKindRow* k = DetectKindOf(kind);
  int commId = k == nullptr ? device->GetLinkageCapability(&g_rig->q.out, route)
               : k->regions == DETECT_REGIONS_NONE ? device->GetDetectionSwitch(kind, &g_rig->q.out, route)
                                                   : device->GetDetectionRegions(kind, &g_rig->q.out, route);
  if (commId <= 0) abort();
  fuzz::ParseAsReply(engine, commId, reply);

  int count = -7;
  if (k == nullptr) {
    LinkageCapabilityInfo l = {7, 7, 7};
    device->OnGetLinkageCapability(commId, 1, 1, 1, &l);
  } else if (k->regions == DETECT_REGIONS_RECT) {
    IPCMotionRegion slots[kSlots];
    memset(slots, 0x5a, sizeof(slots));
    int r = device->OnGetMotionRegions(kind, commId, slots, room, &count, route);
    CheckCount(r, count, room, DETECT_MOTION_REGION_CAPACITY, slots);
  } else if (k->regions == DETECT_REGIONS_LINE) {
    IPCLineRegion slots[kSlots];
    memset(slots, 0x5a, sizeof(slots));
    int r = device->OnGetLineCrossingRegions(commId, slots, room, &count, route);
    CheckCount(r, count, room, DETECT_REGION_CAPACITY, slots);
  } else if (k->regions == DETECT_REGIONS_POLYGON) {
    IPCRegionEntry slots[kSlots];
    memset(slots, 0x5a, sizeof(slots));
    int r = device->OnGetDetectionRegions(kind, commId, slots, room, &count, route);
    CheckCount(r, count, room, DETECT_REGION_CAPACITY, slots);
  } else {
    int32_t enabled = 0, sensitivity = 0;
    device->OnGetDetectionSwitch(kind, commId, &enabled, &sensitivity, route);
  }

  // Nothing of this input stays: its values and its messages.
  g_rig->q.Forget(engine, firstId);
  return 0;
}
