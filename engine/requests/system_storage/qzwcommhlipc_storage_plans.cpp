// Record plans, pre- and post-recording times, playback speeds and the cloud
// storage upload strategy; and their readers.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/detect_alarm/ipc_schedule_list.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/requests/system_storage/storage_request_table.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char kPlanSection[] = "channel";
const char kUploadSection[] = "set_upload_strategy";
// An idle window "%02d%02d-%02d%02d" and its NUL, with room to spare.
const size_t kWindowTextSize = 32;

// Writes one channel's plan into section; the OR of the writes.
int SetChannelPlan(QZWCOMMUNICATION* e, int id, const char* section, const RecordPlanChannel& plan) {
  // The days are written one by one and the first failure ends the work with QZWCOMMHLIPC_ERR.
  // Days already written stay stored under the id, so the caller has to remove them.
  int result = 0;
  for (int day = 0; day < IPC_WEEK_DAYS; ++day) {
    char text[IPC_LIST_TEXT_SIZE];
    int r = FormatDayPlan(text, sizeof(text), &plan.days[day]);
    // A day that could not be formatted is not written; its code passes straight to the test
    // below.
    if (r == 0) r = e->SetGroupValueChar(id, text, IPCWeekdayName(day), section, kRecordPlanModule);
    // Only negative codes count as failures; a positive one is turned into 0 so that it does not
    // mark the result.
    result |= r < 0 ? r : 0;
    if (result < 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "plan set value error\n");
      return QZWCOMMHLIPC_ERR;
    }
  }
  int r = e->SetGroupValueInt(id, plan.enabled, "enabled", section, kRecordPlanModule);
  return r < 0 ? r : 0;
}

int StoragePlansChannelSection(char* out, int index) {
  // Indexes start at 0 and section names at 1: index 0 gives "chn1_channel" and index 4 gives
  // "chn5_channel". A negative index is taken as the first channel.
  int n = snprintf(out, IPC_SECTION_NAME_SIZE, "chn%d_%s", index < 0 ? 1 : index + 1, kPlanSection);
  // snprintf returns the length it wanted to write, so a value at or above the buffer size means
  // the name was cut. Such a name is refused, as it would address another section.
  return n > 0 && n < IPC_SECTION_NAME_SIZE ? 0 : -1;
}

}  // namespace

int QZWCOMMHLIPC::GetRecordPlan(const int* channelIndexes, int count, RecordQueue* replyQueue, DeviceRoute route) {
  if (channelIndexes == nullptr || count <= 0) return QZWCOMMHLIPC_ERR;
  // The text starts empty because AppendNumberedNames adds to what is there. If the names do not
  // go in, nothing is sent, so the caller never gets a reply covering only some of its channels.
  char fields[QZW_RECORD_PLAN_FIELDS_SIZE] = "";
  if (AppendNumberedNames(fields, sizeof(fields), channelIndexes, count, kPlanSection) != 0) return QZWCOMMHLIPC_ERR;
  // The -1 stands where SetRecordPlan passes the id of its stored values; a read has none to send.
  return SendDeviceRequest(QZWCOMM_METHOD_GET, fields, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kRecordPlanModule, replyQueue, -1,
                           route);
}

int QZWCOMMHLIPC::SetRecordPlan(const RecordPlanChannel* plans, const int* channelIndexes, int count,
                                RecordQueue* replyQueue, DeviceRoute route) {
  if (plans == nullptr || channelIndexes == nullptr || count <= 0 || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  char fields[QZW_RECORD_PLAN_FIELDS_SIZE] = "";
  // The field text is built before the id is made, so a failure here leaves no stored values to
  // remove.
  if (AppendNumberedNames(fields, sizeof(fields), channelIndexes, count, kPlanSection) != 0) return QZWCOMMHLIPC_ERR;
  int id = QZWCOMMUNICATION::GenCommID();
  int result = 0;
  for (int i = 0; i < count && result >= 0; ++i) {
    char section[IPC_SECTION_NAME_SIZE];
    // Plans are matched to channels by position, not by channel index: with channelIndexes {4},
    // plans[0] is written to "chn5_channel".
    result = StoragePlansChannelSection(section, channelIndexes[i]) == 0 ? SetChannelPlan(pComm, id, section, plans[i])
                                                             : QZWCOMMHLIPC_ERR;
  }
  if (result < 0) {
    // SendDeviceRequest is not reached on this path, so the values already stored under the id
    // have to be removed here or they would stay in the request page.
    pComm->requestPage.RemoveComm(id);
    return result;
  }
  return SendDeviceRequest(QZWCOMM_METHOD_SET, fields, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kRecordPlanModule, replyQueue, id,
                           route);
}

int QZWCOMMHLIPC::OnGetRecordPlan(int commId, const int* channelIndexes, int count, RecordPlanChannel* plans) {
  if (channelIndexes == nullptr || plans == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  for (int i = 0; i < count; ++i) {
    char section[IPC_SECTION_NAME_SIZE];
    // The section name must be built just as in SetRecordPlan for the reply to match. A channel
    // whose name does not fit is skipped, and its plan keeps the caller's contents.
    if (StoragePlansChannelSection(section, channelIndexes[i]) != 0) continue;
    for (int day = 0; day < IPC_WEEK_DAYS; ++day) {
      char text[IPC_LIST_TEXT_SIZE];
      if (DevReadText(pComm, commId, kRecordPlanModule, IPCWeekdayName(day), section, -1, text, sizeof(text)) != 0) {
        continue;  // a weekday the reply lacks keeps the caller's windows
      }
      plans[i].days[day].count = ParsePlanList(text, plans[i].days[day].windows, IPC_PLAN_WINDOWS);
    }
    pComm->GetGroupValueInt(&plans[i].enabled, "enabled", section, commId, kRecordPlanModule);
  }
  // This is 0 even when the reply held none of the channels, so callers should initialise the
  // plans before the call.
  return 0;
}

int QZWCOMMHLIPC::GetPlanAdvance(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kPlanAdvanceGetSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::SetPlanAdvance(const PlanAdvanceConfig* config, RecordQueue* replyQueue, DeviceRoute route) {
  char section[IPC_SECTION_NAME_SIZE];
  if (config == nullptr || MakeChannelSectionName(section, "plan_advance", route.channel, route.nvrForward) != 0) {
    return QZWCOMMHLIPC_ERR;
  }
  // The shared spec is copied because the section depends on the route. The copy points at the
  // local section buffer and must not outlive this call.
  DevRequestSpec request = kPlanAdvanceSetSpec;
  request.section = section;
  // The order is pre-recording first, then the time after the event; both are plain numbers, so a
  // swap would go unnoticed here.
  DevFieldValue values[] = {DevNumber(config->preRecord), DevNumber(config->delayRecord)};
  return SendTableRequest(request, values, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetPlanAdvance(int commId, PlanAdvanceConfig* config, DeviceRoute route) {
  // The section name comes from the route's channel and nvrForward, so the caller has to pass the
  // same route as for the request. Another channel's route would look in another section.
  char section[IPC_SECTION_NAME_SIZE];
  if (config == nullptr || MakeChannelSectionName(section, "plan_advance", route.channel, route.nvrForward) != 0) {
    return QZWCOMMHLIPC_ERR;
  }
  DevReplyField row[kPlanAdvanceRowCount];
  for (int i = 0; i < kPlanAdvanceRowCount; ++i) {
    row[i] = kPlanAdvanceRow[i];
    // The shared row table cannot name the group, which differs by channel, so each row is copied
    // and pointed at the section built above.
    row[i].group = section;
  }
  return DevReadReply(pComm, commId, kPlanAdvanceModule, row, kPlanAdvanceRowCount, config);
}

int QZWCOMMHLIPC::GetPlaybackScaleCapability(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kScaleCapabilitySpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetPlaybackScaleCapability(int commId, QZWScaleCapability_s* array, int* count) {
  if (array == nullptr || count == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The caller passes no capacity; the array is expected to have room for QZW_SCALE_CAPACITY
  // entries.
  int n = StorageRowCount(pComm, commId, kPlaybackModule, "value", "scale_capability", QZW_SCALE_CAPACITY);
  int result = StorageReadRows(pComm, commId, kPlaybackModule, kScaleRow, kScaleRowCount, array, n);
  *count = n;
  return result;
}

int QZWCOMMHLIPC::GetCloudStorageUploadStrategy(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kUploadStrategySpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::SetCloudStorageUploadStrategy(const QZWPlan_s* plans, int uploadMode, const int* channels,
                                                int count, RecordQueue* replyQueue, DeviceRoute route) {
  // An empty channel list is allowed and may be null. The plans array must hold IPC_WEEK_DAYS
  // entries, which cannot be checked from here.
  if (plans == nullptr || count < 0 || count > QZW_UPLOAD_CHANNELS || (count > 0 && channels == nullptr) ||
      pComm == nullptr) {
    return QZWCOMMHLIPC_ERR;
  }
  int id = QZWCOMMUNICATION::GenCommID();
  int result = pComm->SetGroupValueInt(id, uploadMode, "upload_mode", kUploadSection, kCloudStorageModule);
  for (int j = 0; j < IPC_WEEK_DAYS && result >= 0; ++j) {
    char text[kWindowTextSize];
    const QZWPlan_s& w = plans[j];
    // The hours and minutes are checked because the text has no room for odd values: the four
    // fields are read back as two digits each.
    int ok = IsScheduleTime(w.startHour, w.startMinute) && IsScheduleTime(w.endHour, w.endMinute);
    // A window from 8:05 to 17:30 becomes "0805-1730". The text is built before the check is used,
    // and the size limit keeps out-of-range numbers within the buffer.
    snprintf(text, sizeof(text), "%02d%02d-%02d%02d", w.startHour, w.startMinute, w.endHour, w.endMinute);
    // The weekday's position j is the place in the idle_hours array, so the order of plans decides
    // which day a window belongs to.
    result = ok ? pComm->SetGroupArrayValueChar(id, text, -1, j, "idle_hours", kUploadSection, kCloudStorageModule)
                : QZWCOMMHLIPC_ERR;
  }
  for (int i = 0; i < count && result >= 0; ++i) {
    // Channel numbers are sent as given, without the step from 0-based to 1-based that the record
    // plan sections make.
    result = pComm->SetGroupArrayValueInt(id, channels[i], -1, i, "channel", kUploadSection, kCloudStorageModule);
  }
  if (result < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request SetCloudStorageUploadStrategy: a value was refused (%d)\n",
           result);
    // A refused value leaves the earlier ones stored under this id; as nothing is sent, they are
    // dropped here.
    pComm->requestPage.RemoveComm(id);
    return result;
  }
  return SendDeviceRequest(QZWCOMM_METHOD_DO, "set_upload_strategy ( upload_mode idle_hours video_hours channel )",
                           QZWCOMMHLIPC_LONG_TIMEOUT_MS, kCloudStorageModule, replyQueue, id, route);
}

int QZWCOMMHLIPC::OnGetCloudStorageUploadStrategy(int* modes, QZWPlan_s* plans, int commId, int capacity) {
  if (modes == nullptr || plans == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // Each channel has one upload_mode, so their number is the number of channels. None is not an
  // error: the method returns 0 and leaves both arrays as they were.
  int n = pComm->GetGroupValueCount("upload_mode", "upload_strategy", commId, kCloudStorageModule);
  if (n <= 0) return 0;
  if (n > capacity) {
    // More channels than the caller keeps: none is taken rather than some.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "upload strategy reply of %d channels refused, room for %d\n", n, capacity);
    return QZWCOMMHLIPC_ERR;
  }
  int result = 0;
  for (int c = 0; c < n; ++c) {
    result |= pComm->GetGroupValueIntAt(&modes[c], c, "upload_mode", "upload_strategy", commId, kCloudStorageModule);
    // A channel whose mode is 0 has no windows read, so its plans keep the caller's values.
    if (modes[c] == 0) continue;
    for (int j = 0; j < IPC_WEEK_DAYS; ++j) {
      char text[kWindowTextSize] = "";
      result |= pComm->GetGroupArrayValueChar(text, c, j, "idle_hours", "upload_strategy", commId,
                                              kCloudStorageModule);
      // The result builds up over the whole reply, so after one failure no later window is stored,
      // though the modes of the later channels are still read.
      if (result != 0) continue;
      int t[4];
      // The width of two splits the digits in pairs: "0805-1730" gives 8, 5, 17 and 30. Fewer than
      // four numbers make the read fail and the window is not stored.
      if (sscanf(text, "%02d%02d-%02d%02d", &t[0], &t[1], &t[2], &t[3]) != 4) {
        result = -1;
        continue;
      }
      // The plans lie channel after channel, so the caller needs capacity times IPC_WEEK_DAYS
      // entries. With seven days, channel 1 and day 3 are at 1 * 7 + 3 = 10.
      QZWPlan_s& w = plans[c * IPC_WEEK_DAYS + j];
      w.startHour = t[0];
      w.startMinute = t[1];
      w.endHour = t[2];
      w.endMinute = t[3];
    }
  }
  return result;
}
