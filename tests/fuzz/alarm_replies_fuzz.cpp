// Fuzz target: what a device answers to the alarm, message push and event
// gets, read as the alarm tasks and readers read it, and the linkage mask
// texts of its linkage capability. The device request object sends through
// a comm engine of the built-in device schema whose executor never runs:
// each input is put in as the reply of the request made and parsed there.
// Whatever the reply, an item count stays within the plan's six items, a
// weekday's window count within its 24 windows, the alarm mode gains no bit
// but sound and light, every text read is terminated within its field, and
// a mask keeps to its 64 bits, and an alarm sound count within the
// record's thirteen sounds.
//
// Input: one byte choosing the reader, one byte of its argument, then the
// reply text (or the mask text).
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/detect_alarm/alarm_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* g_rig = nullptr;

void CheckPlans(const QZWPlan_s* plans, const int* counts, int channels) {
  for (int c = 0; c < channels; ++c) {
    if (counts[c] < 0 || counts[c] > QZW_ALARM_PLAN_ITEMS) abort();
    int set = 0;
    for (int i = 0; i < QZW_ALARM_PLAN_ITEMS; ++i) set += plans[c * QZW_ALARM_PLAN_ITEMS + i].planValue != 0 ? 1 : 0;
    if (set != counts[c]) abort();
  }
}

void CheckWeek(const WeeklySchedule& w) {
  for (const DaySchedule& d : w.days) {
    if (d.count < 0 || d.count > IPC_SCHEDULE_WINDOWS) abort();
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
  const uint32_t kind = in.Below(8);
  const int32_t arg = static_cast<int32_t>(in.Below(8));
  const std::string reply = fuzz::Text(in.Rest());

  if (kind == 6) {
    int64_t mask = -7;
    if (AlarmLinkageMaskFromText(reply.c_str(), &mask) != 0) abort();
    // Bit k only from the k-th character from the right.
    size_t n = strnlen(reply.c_str(), ALARM_LINKAGE_TEXT_SIZE);
    if (n < 64 && (static_cast<uint64_t>(mask) >> n) != 0) abort();
    return 0;
  }

  QZWCOMMHLIPC* device = g_rig->request;
  QZWCOMMUNICATION* engine = device->GetComm();
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, arg % 3 == 2 ? 2 : -1, 0);
  const int firstId = QZWCOMMUNICATION::GenCommID();
  const int indexes[4] = {-1, 0, 3, arg};
  int commId = -1;
  switch (kind) {
    case 0: {
      commId = device->GetMsgAlarmInfo(&g_rig->q.out, route);
      fuzz::ParseAsReply(engine, commId, reply);
      MsgAlarmInfo info = {0, 0, 0, 0, 0, 0};
      device->OnGetMsgAlarmInfo(arg % 4 - 1, &info, commId, route);
      if ((info.alarmMode & ~(QZW_ALARM_MODE_SOUND | QZW_ALARM_MODE_LIGHT)) != 0) abort();
      break;
    }
    case 1: {
      commId = device->GetMsgAlarmPlan(arg + 1, &g_rig->q.out, route);
      fuzz::ParseAsReply(engine, commId, reply);
      QZWPlan_s plans[QZW_ALARM_PLAN_ITEMS] = {};
      int count = -1;
      int enabled = 0;
      device->OnGetMsgAlarmPlan(commId, arg + 1, plans, &count, &enabled);
      CheckPlans(plans, &count, 1);
      break;
    }
    case 2: {
      commId = device->GetMsgAlarmArmingSchedules(1, 1, &g_rig->q.out, route);
      fuzz::ParseAsReply(engine, commId, reply);
      WeeklySchedule sound = {};
      WeeklySchedule light = {};
      device->OnGetMsgAlarmArmingSchedules(commId, arg & 1, arg & 2, &sound, &light, route);
      CheckWeek(sound);
      CheckWeek(light);
      break;
    }
    case 3: {
      commId = device->GetMsgPushPlan(arg & 1, indexes, 4, &g_rig->q.out, route);
      fuzz::ParseAsReply(engine, commId, reply);
      QZWPlan_s plans[4 * QZW_ALARM_PLAN_ITEMS] = {};
      int counts[4] = {};
      int enabled[4] = {};
      device->OnGetMsgPushPlan(plans, counts, enabled, arg & 1, commId, indexes, 4);
      CheckPlans(plans, counts, 4);
      int on[4] = {};
      device->OnGetMsgPushInfo(on, commId, arg & 1, indexes, 4);
      break;
    }
    case 4: {
      commId = device->GetEvents("", 8, arg & 1, &g_rig->q.out, route);
      fuzz::ParseAsReply(engine, commId, reply);
      AlarmEventRecord e;
      memset(&e, 'x', sizeof(e));
      e.eventId[sizeof(e.eventId) - 1] = '\0';
      device->OnGetEvents(commId, arg, &e);
      fuzz::Terminated(e.eventId, sizeof(e.eventId));
      int unread = 0;
      device->OnGetUnreadEventCount(commId, &unread);
      break;
    }
    case 5: {
      const char ids[1][QZW_ALARM_EVENT_ID_SIZE] = {"e-1"};
      commId = device->CheckImagesUploadStatus(ids, 1, &g_rig->q.out, route);
      fuzz::ParseAsReply(engine, commId, reply);
      char id[QZW_ALARM_EVENT_ID_SIZE];
      char url[QZW_ALARM_IMAGE_URL_SIZE];
      memset(id, 'x', sizeof(id));
      id[sizeof(id) - 1] = '\0';
      memset(url, 'x', sizeof(url));
      url[sizeof(url) - 1] = '\0';
      int status = 0;
      int progress = 0;
      device->OnCheckImagesUploadStatus(commId, arg, id, url, &status, &progress);
      fuzz::Terminated(id, sizeof(id));
      fuzz::Terminated(url, sizeof(url));
      break;
    }
    case 7: {
      commId = device->GetAlarmAudioTypeCapability(&g_rig->q.out, route);
      fuzz::ParseAsReply(engine, commId, reply);
      AlarmAudioTypeCapabilityInfo info;
      memset(&info, 0, sizeof(info));
      device->OnGetAlarmAudioTypeCapability(commId, &info);
      if (info.count < 0 || info.count > QZW_ALARM_AUDIO_TYPES) abort();
      break;
    }
  }
  g_rig->q.Forget(engine, firstId);
  return 0;
}
