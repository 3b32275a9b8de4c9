// The weekly arming schedule of a detection kind: one schedule list a
// weekday in the kind's "arming_schedule" section.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>

#include <string>

#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/detect_alarm/ipc_schedule_list.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Reads and writes a kind's week as one text per weekday, converted to and from the caller's
// WeeklySchedule. All three methods start in ScheduleKind, which rejects kinds without a schedule
// and builds the section name. A set stores the days under a new comm id and then sends them; a
// get only sends the request, and OnGetAlarmingSchedule later parses the reply by its comm id.
const char kArmingSchedule[] = "arming_schedule";

// The kind's row when it keeps a schedule, and the section named for the route.
const DetectKindRow* ScheduleKind(int kind, const DeviceRoute& route, char section[QZWCOMMHLIPC_SECTION_SIZE]) {
  const DetectKindRow* k = DetectKindOf(kind);
  if (k == nullptr || k->schedule == DETECT_SCHEDULE_NONE ||
      QZWCOMMHLIPC::MakeChannelSectionName(section, kArmingSchedule, route.channel, route.nvrForward) != 0)
    return nullptr;
  return k;
}

}  // namespace

int QZWCOMMHLIPC::GetAlarmingSchedule(int kind, RecordQueue* replyQueue, DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  const DetectKindRow* k = ScheduleKind(kind, route, section);
  if (k == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The plain name is passed because the send path names the section for the channel; the section
  // built above only proves that the route can be named.
  return SendDeviceRequest(QZWCOMM_METHOD_GET, kArmingSchedule, QZWCOMMHLIPC_LONG_TIMEOUT_MS, k->module, replyQueue,
                           -1, route);
}

int QZWCOMMHLIPC::SetAlarmingSchedule(int kind, const WeeklySchedule* schedule, RecordQueue* replyQueue,
                                      DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  const DetectKindRow* k = ScheduleKind(kind, route, section);
  if (k == nullptr || schedule == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int id = QZWCOMMUNICATION::GenCommID();
  int result = 0;
  // Stops at the first day that cannot be formatted or stored, so a week is not sent with days
  // missing.
  for (int day = 0; day < IPC_WEEK_DAYS && result == 0; ++day) {
    char text[IPC_LIST_TEXT_SIZE];
    result = FormatDaySchedule(text, sizeof(text), &schedule->days[day]);
    if (result == 0) result = pComm->SetGroupValueChar(id, text, IPCWeekdayName(day), section, k->module);
  }
  if (result < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request SetAlarmingSchedule: a %s day was refused (%d)\n",
           k->name, result);
    // Drops the days already stored under the id, since no request will follow to use them.
    pComm->requestPage.RemoveComm(id);
    return result;
  }
  // The spec must name the same section the days were stored in. The blank joins
  // IPC_WEEKDAY_FIELDS at compile time, so that macro has to remain a string literal.
  std::string spec = std::string(section) + " " IPC_WEEKDAY_FIELDS;
  return SendDeviceRequest(QZWCOMM_METHOD_SET, spec.c_str(), QZWCOMMHLIPC_LONG_TIMEOUT_MS, k->module, replyQueue, id,
                           route);
}

int QZWCOMMHLIPC::OnGetAlarmingSchedule(int commId, int kind, WeeklySchedule* schedule, DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  const DetectKindRow* k = ScheduleKind(kind, route, section);
  if (k == nullptr || schedule == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  for (int day = 0; day < IPC_WEEK_DAYS; ++day) {
    char text[IPC_LIST_TEXT_SIZE];
    // A day the reply lacks keeps what the caller had in it, and the method still returns 0.
    // Preset the schedule if old days must not show through.
    if (DevReadText(pComm, commId, k->module, IPCWeekdayName(day), section, -1, text, sizeof(text)) == 0)
      ParseDaySchedule(text, &schedule->days[day]);
  }
  return 0;
}
