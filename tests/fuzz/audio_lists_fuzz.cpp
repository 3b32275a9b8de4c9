// Fuzz target: the lists a device answers for its audio, read as the audio
// readers and tasks read them: the ring tone list, the greeter's and the
// audio library's files (the library's id texts turned into numbers), the
// user's alarm sounds into a room of three, the alarm clock plans and the
// combined greeter load. The request object sends through a comm engine of
// the built-in device schema whose executor never runs: each input is put
// in as the reply of the request made and parsed there. Counts stay within
// the rooms given, every text lands terminated within its field, and no
// entry past the room is written.
//
// Input: one byte choosing the reply (0 ring tones, 1 greeter files, 2
// library files, 3 alarm sounds, 4 alarm clock plans, 5 greeter load), one
// byte of room (0..15), then the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* g_rig = nullptr;

const int kRoom = 16;
const unsigned char kGuard = 0xA5;

// Entries past the room keep the guard bytes they were filled with.
template <typename T>
void CheckGuard(const T* entries, int from) {
  for (int i = from; i < kRoom; ++i) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&entries[i]);
    for (size_t k = 0; k < sizeof(T); ++k) {
      if (b[k] != kGuard) abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_rig = fuzz::StartDeviceRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(6);
  const int room = static_cast<int>(in.Below(kRoom));
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLIPC* device = g_rig->request;
  QZWCOMMUNICATION* engine = device->GetComm();
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);
  const int firstId = QZWCOMMUNICATION::GenCommID();
  int channel = 0;
  int commId = kind == 0   ? device->GetRingtone(&g_rig->q.out, route)
               : kind == 1 ? device->GetGreeterUsrDef(&g_rig->q.out, route)
               : kind == 2 ? device->GetAudioLibDevPre(&g_rig->q.out, route)
               : kind == 3 ? device->GetUserDefAudioList(&g_rig->q.out, route)
               : kind == 4 ? device->GetAudioAlarmClockPlans(&g_rig->q.out, route)
                           : device->LoadGreeterConfig(0, &channel, 1, &g_rig->q.out, route);
  fuzz::ParseAsReply(engine, commId, reply);

  switch (kind) {
    case 0: {
      QZWRingTone_s tones[kRoom];
      memset(tones, kGuard, sizeof(tones));
      int volume = 0, selected = 0;
      device->OnGetRingtone(commId, &volume, &selected, tones, room);
      for (int i = 0; i < room; ++i) {
        if (memchr(tones[i].name, '\0', sizeof(tones[i].name)) == nullptr && tones[i].name[0] != (char)kGuard) abort();
      }
      CheckGuard(tones, room);
      break;
    }
    case 1:
    case 2: {
      QZWGreeterFile_s files[kRoom];
      memset(files, kGuard, sizeof(files));
      device->OnGetAudioFiles(kind == 2 ? 1 : 0, kind == 2 ? 1 : 0, files, room, commId);
      CheckGuard(files, room);
      break;
    }
    case 3: {
      UserDefAudioEntry entries[kRoom];
      memset(entries, kGuard, sizeof(entries));
      int count = -1;
      device->OnGetUserDefAudioList(commId, entries, room < 3 ? room : 3, &count);
      if (count < 0 || count > 3 || count > room) abort();
      for (int i = 0; i < count; ++i) {
        if (entries[i].name[0] != (char)kGuard) fuzz::Terminated(entries[i].name, sizeof(entries[i].name));
      }
      CheckGuard(entries, count);
      break;
    }
    case 4: {
      QZArrayList<QZWAudioAlarmClockPlan_s> plans;
      int n = device->OnGetAudioAlarmClockPlanCount(commId);
      if (n > 4096) abort();
      device->OnGetAudioAlarmClockPlans(&plans, n < room ? n : room, commId);
      for (int i = 0; i < plans.Count(); ++i) {
        const QZWAudioAlarmClockPlan_s* p = plans.Get(i);
        fuzz::Terminated(p->time, sizeof(p->time));
        fuzz::Terminated(p->audioLibId, sizeof(p->audioLibId));
        fuzz::Terminated(p->comment, sizeof(p->comment));
      }
      plans.Clear();
      break;
    }
    default: {
      int enabled = 0, planEnabled = 0;
      GreeterAudioInfo audio = {};
      GreeterMuteConfig mute = {};
      GreeterLine line = {};
      GreeterPlanInfo plan = {};
      QZWGreeterFile_s files[kRoom];
      memset(files, kGuard, sizeof(files));
      device->OnLoadGreeterConfig(0, &enabled, &audio, &mute, &line, &plan, &planEnabled, files, room, commId, route);
      CheckGuard(files, room);
      break;
    }
  }

  g_rig->q.Forget(engine, firstId);
  return 0;
}
