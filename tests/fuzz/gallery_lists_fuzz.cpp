// Fuzz target: the gallery replies that the readers decode themselves: the
// JSON text of a face-comparison list (elements, one-member objects, URL-
// encoded fields and list names), the heat map (its size and values), the
// family, stranger and media lists and the people lists with their time
// texts. The device request object sends through a comm engine of the
// built-in device schema whose executor never runs; each input is put in as
// the reply of the request it chose. Every reader keeps to the capacity it
// is given (a guard entry past it stays untouched), every text lands
// terminated within its field, and the heat map's count fits its array.
//
// Input: one byte choosing the request (white list, black list, heat map,
// family faces, video list, people list), then the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=16384
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_guarded.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* g_rig = nullptr;
const int kRoom = 4;


void CheckCount(int n) {
  if (n < 0 || n > kRoom) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_rig = fuzz::StartDeviceRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  const int firstId = QZWCOMMUNICATION::GenCommID();
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(6);
  const std::string reply = fuzz::Text(in.Rest());
  QZWCOMMHLIPC* device = g_rig->request;
  QZWCOMMUNICATION* engine = device->GetComm();
  RecordQueue* q = &g_rig->q.out;
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);
  int commId = -1;
  switch (kind) {
    case 0:
    case 1:
      commId = device->GetGroupFaces(kind == 0 ? 1 : 0, q, route);
      break;
    case 2:
      commId = device->GetHeatmap(1, 1, 2, q, route);
      break;
    case 3:
      commId = device->GetFamilyFaces(0, 0, q, route);
      break;
    case 4:
      commId = device->GetFaceVideoList(0, 0, 0, 0, q, route);
      break;
    default:
      commId = device->GetPeopleById(0, 0, "p", 0, kRoom, q, route);
      break;
  }
  fuzz::ParseAsReply(engine, commId, reply);

  int n = -1;
  if (kind <= 1) {
    fuzz::GuardedArray<QZWFaceComparisonFaceInfo_s, kRoom> faces;
    int32_t total = 0;
    device->OnGetGroupFaceTotal(commId, &total);
    device->OnGetGroupFaces(commId, faces.items, kRoom, kind == 0 ? 1 : 0, &n);
    CheckCount(n);
    faces.Check();
    for (int i = 0; i < n; ++i) {
      fuzz::Terminated(faces.items[i].name, sizeof(faces.items[i].name));
      fuzz::Terminated(faces.items[i].path, sizeof(faces.items[i].path));
      fuzz::Terminated(faces.items[i].age, sizeof(faces.items[i].age));
    }
  } else if (kind == 2) {
    int32_t channel = 0, height = 0, width = 0, has = 0, max = 0;
    device->OnGetHeatmapSize(commId, &channel, &height, &width);
    fuzz::GuardedArray<int32_t, kRoom> values;
    device->OnGetHeatmapValues(commId, values.items, kRoom, &has, &max);
    values.Check();
    if (has != 0 && has != 1) abort();
  } else if (kind == 3) {
    fuzz::GuardedArray<QZWFamilyFaceInfo_s, kRoom> faces;
    device->OnGetFamilyFaces(commId, faces.items, kRoom, &n);
    CheckCount(n);
    faces.Check();
    for (int i = 0; i < n; ++i) fuzz::Terminated(faces.items[i].comment, sizeof(faces.items[i].comment));
  } else if (kind == 4) {
    fuzz::GuardedArray<QZWFaceMediaInfo_s, kRoom> media;
    fuzz::GuardedArray<QZWFamilyFaceInfo_s, kRoom> family, strangers;
    int mediaCount = 0, familyCount = 0, strangerCount = 0;
    int32_t rest = 0;
    device->OnGetFaceVideoList(commId, media.items, kRoom, &mediaCount, &rest, family.items, &familyCount,
                               strangers.items, &strangerCount, kRoom);
    CheckCount(mediaCount);
    CheckCount(familyCount);
    CheckCount(strangerCount);
    media.Check();
    family.Check();
    strangers.Check();
  } else {
    fuzz::GuardedArray<QZWPeopleEntry_s, kRoom> people;
    device->OnGetPeopleList(commId, people.items, kRoom, &n);
    CheckCount(n);
    people.Check();
    for (int i = 0; i < n; ++i) fuzz::Terminated(people.items[i].peopleId, sizeof(people.items[i].peopleId));
  }

  // Nothing of this input stays: its values and its messages.
  g_rig->q.Forget(engine, firstId);
  return 0;
}
