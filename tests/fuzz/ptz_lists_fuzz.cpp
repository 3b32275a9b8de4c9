// Fuzz target: what a PTZ camera answers with lists the readers decode
// themselves, read as the readers and tasks read it: the preset list and
// its pages (added up without repeats), the tour list, tours asked for by
// number with their spots, the weekday plan windows, and the capability's
// park modes. The device request object sends through a comm engine of the
// built-in device schema whose executor never runs: each input is put in as
// the reply of the request made and parsed there. Counts stay within the
// caller's room, every text lands terminated within its field, a tour keeps
// at most 32 spots, and the pages never hold one preset twice.
//
// Input: one byte choosing the request, one the caller's room, then the
// reply text.
// orvex-fuzz-libs: orvex_tasks
// orvex-fuzz-options: -max_len=16384
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/device/ipc_device_records.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_rules.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const DeviceRoute kRoute = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, 0);

// Fills entries with 'x' (names ended), reads them with read(entries, &n)
// and checks the count against room and every name read; the count.
template <typename Entry, size_t N, typename Read>
int32_t ReadChecked(Entry (&entries)[N], int32_t room, Read read) {
  memset(entries, 'x', sizeof(entries));
  for (Entry& e : entries) e.name[sizeof(e.name) - 1] = '\0';
  int32_t n = -1;
  read(entries, &n);
  if (n < 0 || n > room) abort();
  for (int32_t i = 0; i < n; ++i) fuzz::Terminated(entries[i].name, sizeof(entries[i].name));
  return n;
}

void Presets(QZWCOMMHLIPC* device, int commId, int32_t room) {
  QZWPresetEntry_s entries[QZW_PTZ_PAGE_SIZE];
  const int32_t n = ReadChecked(entries, room, [&](QZWPresetEntry_s* e, int32_t* count) {
    device->OnGetAllPresets(commId, e, room, count, kRoute);
  });
  // Twice the same page: the second adds nothing.
  QZArrayList<IPCPRESET_s> list;
  PtzPresetPager pager;
  PtzAddPresetPage(&pager, &list, entries, n, QZW_PTZ_PAGE_SIZE);
  if (!pager.done && PtzAddPresetPage(&pager, &list, entries, n, QZW_PTZ_PAGE_SIZE) != 0) abort();
  std::set<int32_t> ids;
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (!ids.insert(list.Get(i)->id).second || list.Get(i)->order != i) abort();
    fuzz::Terminated(list.Get(i)->name, sizeof(list.Get(i)->name));
  }
}

void Tours(QZWCOMMHLIPC* device, int commId, int32_t room) {
  QZWTourEntry_s entries[QZW_PTZ_PAGE_SIZE];
  ReadChecked(entries, room, [&](QZWTourEntry_s* e, int32_t* count) {
    device->OnGetAllTours(commId, e, room, count, kRoute);
  });
}

void SpecificTours(QZWCOMMHLIPC* device, int commId, int32_t room, const int* numbers, int count) {
  TourDetailInfo tours[QZW_TOUR_MAX + 1];
  memset(tours, 'x', sizeof(tours));
  device->OnGetSpecificTour(commId, tours, room, numbers, count, kRoute);
  for (int32_t k = 0; k < room && k < count; ++k) {
    fuzz::Terminated(tours[k].name, sizeof(tours[k].name));
    if (tours[k].spotCount < 0 || tours[k].spotCount > QZW_TOUR_SPOTS || tours[k].id != numbers[k]) abort();
  }
  // Past the room nothing was written.
  for (size_t b = 0; b < sizeof(TourDetailInfo); ++b)
    if (reinterpret_cast<const unsigned char*>(&tours[room])[b] != 'x') abort();
}

void Plan(QZWCOMMHLIPC* device, int commId) {
  const char* days[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
  for (const char* day : days) {
    int n = device->GetComm()->GetGroupValueCount("start_time", day, commId, "ptz_plan");
    for (int i = 0; i < n && i < 64; ++i) {
      QZWPTZPLAN_s w = {0x1, -1, -1, -1, -1, -1};
      if (device->OnGetPtzPlan(&w, i, day, commId) == 0 &&
          (w.startTime < 0 || w.startTime > 1440 || w.endTime < 0 || w.endTime > 1440 || w.actionType < 0 ||
           w.actionType > 11 || w.weekdays != 0x1))
        abort();
    }
  }
}

void Capability(QZWCOMMHLIPC* device, int commId) {
  PTZCapabilityInfo cap;
  memset(&cap, 0, sizeof(cap));
  device->OnGetPtzCapability(&cap, commId, 1, 0);
  if ((cap.park_support_mode_list & ~0xff) != 0) abort();
}

// The camera's request object, made at the first input and kept.
fuzz::RequestRig<QZWCOMMHLIPC>& Rig() {
  static fuzz::RequestRig<QZWCOMMHLIPC>* rig = [] {
    auto* made = new fuzz::RequestRig<QZWCOMMHLIPC>();
    made->Start("device", [](CommConfig* schema) {
      return new QZWCOMMHLIPC(nullptr, schema, "127.0.0.1", 80, QZWCOMMHLIPC_PROTOCOL_HTTP);
    });
    return made;
  }();
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  Rig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(6);
  const int32_t room = static_cast<int32_t>(in.Below(QZW_PTZ_PAGE_SIZE + 1));
  const std::string reply = fuzz::Text(in.Rest());

  fuzz::RequestRig<QZWCOMMHLIPC>& rig = Rig();
  QZWCOMMHLIPC* device = rig.request;
  QZWCOMMUNICATION* engine = device->GetComm();
  const int firstId = QZWCOMMUNICATION::GenCommID();
  const int numbers[] = {2, 5, 8};
  const int tourRoom = room % (QZW_TOUR_MAX + 1);
  int commId = -1;
  switch (kind) {
    case 0: commId = device->GetAllPresets(&rig.q.out, kRoute); break;
    case 1: commId = device->GetPresetsByPage(0, QZW_PTZ_PAGE_SIZE, &rig.q.out, kRoute); break;
    case 2: commId = device->GetAllTours(&rig.q.out, kRoute); break;
    case 3: commId = device->GetSpecificTour(numbers, 3, &rig.q.out, kRoute); break;
    case 4: commId = device->PTZGetPlan(0x7f, &rig.q.out, kRoute); break;
    default: commId = device->PTZGetCapability(&rig.q.out, kRoute); break;
  }
  fuzz::ParseAsReply(engine, commId, reply);
  switch (kind) {
    case 0:
    case 1: Presets(device, commId, room); break;
    case 2: Tours(device, commId, room); break;
    case 3: SpecificTours(device, commId, tourRoom, numbers, 3); break;
    case 4: Plan(device, commId); break;
    default: Capability(device, commId); break;
  }
  rig.q.Forget(engine, firstId);
  return 0;
}
