// Fuzz target: a multi-sensor camera's linkage tables and its tracking
// switch, read as the device readers read them. Whatever the reply, every
// entry read keeps its sensors within the record's four, and a kind other
// than close-up or stitching reads nothing.
//
// Input: one byte choosing the kind (0 the tracking switch, 1 and 2 the
// tables, 3 a kind no table has), then the reply.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/device/ipc_device_records.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* DetectLinkageFuzzG_rig = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DetectLinkageFuzzG_rig = fuzz::StartDeviceRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const int kind = static_cast<int>(in.Below(4));
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLIPC* device = DetectLinkageFuzzG_rig->request;
  QZWCOMMUNICATION* engine = device->GetComm();
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);
  const int firstId = QZWCOMMUNICATION::GenCommID();
  int commId = kind == 0 ? device->GetTargetTrack(&DetectLinkageFuzzG_rig->q.out, route)
                         : device->GetMultiSensorLinkage(3, &DetectLinkageFuzzG_rig->q.out, route);
  if (commId <= 0) abort();
  fuzz::ParseAsReply(engine, commId, reply);

  if (kind == 0) {
    int32_t enabled = 0, people = 0, vehicle = 0;
    device->OnGetTargetTrack(&enabled, &people, &vehicle, commId, route);
  } else {
    QZArrayList<QZWMultiSensorLinkage_s> list;
    int r = device->OnGetMultiSensorLinkage(kind, &list, commId);
    if (kind == 3 && (r != -1 || list.Count() != 0)) abort();
    for (int i = 0; i < list.Count(); ++i) {
      const QZWMultiSensorLinkage_s* e = list.Get(i);
      if (e == nullptr || e->linkageSensorCount < 0 || e->linkageSensorCount > IPC_LINKAGE_SENSORS) abort();
    }
  }

  // Nothing of this input stays: its values and its messages.
  DetectLinkageFuzzG_rig->q.Forget(engine, firstId);
  return 0;
}
