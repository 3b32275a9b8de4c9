// Readers of the ring tone, alarm sound and alarm clock lists, the two
// switches, the display sections and the weather forecast. Lists are read
// by row; no reader writes past the room its caller gives.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A decimal number text (an optional sign, digits, nothing else): 0, or
// -1 with out unchanged. Capability counts come as texts on this API.
int NumberText(const char* text, int* out) {
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  // Refuses a text without digits ("abc"), one with a tail ("12x") and a value outside 32 bits.
  // The range test matters where long is wider than int: there "3000000000" parses well but would
  // not fit *out.
  if (end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return -1;
  *out = (int)v;
  return 0;
}

// For numbers that the reply carries as text. A missing key and a text that is no number both give
// -1 with *out unchanged.
int ReadNumberText(QZWCOMMUNICATION* e, int commId, const char* comm, const char* key, const char* group,
                   int instance, int* out) {
  char text[QZW_AUDIO_NUMBER_TEXT_SIZE] = "";
  if (DevReadText(e, commId, comm, key, group, instance, text, sizeof(text), true) != 0) return -1;
  return NumberText(text, out);
}

// Every output of a display reader is given, or nothing is read.
bool AllGiven(std::initializer_list<const int*> outs) {
  // Looks at the pointers alone, not at the values behind them. Checking them all beforehand means
  // a null output cannot leave the others half filled.
  for (const int* p : outs) {
    if (p == nullptr) return false;
  }
  return true;
}

int ReadInts(QZWCOMMUNICATION* e, int commId, const char* comm, const char* group,
             std::initializer_list<std::pair<const char*, int*>> fields) {
  int r = 0;
  // Each result is brought to 0 or -1 before it is joined, and the loop goes on after a failure,
  // so the outputs whose keys are present are still filled.
  for (const auto& f : fields) r |= e->GetGroupValueInt(f.second, f.first, group, commId, comm) == 0 ? 0 : -1;
  return r;
}

}  // namespace

// count is the number of tones the caller expects, and tones needs that much room. The reply's own
// number is not asked for, so a count beyond its rows makes the result negative.
int QZWCOMMHLIPC::OnGetRingtone(int commId, int* volume, int* selected, QZWRingTone_s* tones, int count) {
  if (volume == nullptr || selected == nullptr || count <= 0 || tones == nullptr) return -1;
  int r = ReadInts(pComm, commId, "ringtone", "info", {{"volume", volume}, {"selected", selected}});
  for (int i = 0; i < count; ++i) {
    r |= DevReadText(pComm, commId, "ringtone", "name", "ringtone_item", i, tones[i].name, sizeof(tones[i].name));
    r |= pComm->GetGroupValueIntAt(&tones[i].id, i, "id", "ringtone_item", commId, "ringtone") == 0 ? 0 : -1;
  }
  return r;
}

int QZWCOMMHLIPC::OnGetUserDefAudioList(int commId, UserDefAudioEntry* entries, int capacity, int* count) {
  if (entries == nullptr || count == nullptr || capacity < 0) return -1;
  const char* comm = "usr_def_audio_alarm";
  // The rows are counted by their id key, which is also the one value each entry must have below.
  int n = pComm->GetGroupValueCount("id", "usr_def_audio", commId, comm);
  if (n < 0) n = 0;
  // The model keeps a few of them: the rest of the list is not stored.
  if (n > capacity) n = capacity;
  *count = n;
  // *count is already set at this point, so it is valid even if a row then fails. With 5 rows in
  // the reply and a capacity of 3 it is 3; an empty list gives 0 and is no error, unlike the
  // capability lists.
  int r = 0;
  for (int i = 0; i < n; ++i) {
    r |= pComm->GetGroupValueIntAt(&entries[i].id, i, "id", "usr_def_audio", commId, comm) == 0 ? 0 : -1;
    // The result is left out of r: an entry without a name still counts as read, and its name
    // field is then what the caller had put there.
    DevReadText(pComm, commId, comm, "name", "usr_def_audio", i, entries[i].name, sizeof(entries[i].name));
  }
  return r;
}

int QZWCOMMHLIPC::OnGetVideoMessage(int* enabled, int commId) {
  if (enabled == nullptr) return -1;
  return pComm->GetGroupValueInt(enabled, "enabled", "video_message", commId, "video_message");
}

int QZWCOMMHLIPC::OnGetVoiceControl(int commId, int* enabled) {
  if (enabled == nullptr) return -1;
  return pComm->GetGroupValueInt(enabled, "enabled", "info", commId, "voice_control");
}

// plan_num is a number sent as text, hence the text reader. The -1 is the instance and says that
// the section is not a row.
int QZWCOMMHLIPC::OnGetAudioAlarmClockCapability(int* planNum, int commId) {
  if (planNum == nullptr) return -1;
  return ReadNumberText(pComm, commId, "audio_alarm_clock_capability", "plan_num", "capability", -1, planNum);
}

// Meant to be asked first, its answer then being the count for OnGetAudioAlarmClockPlans. It
// counts by the enabled key, the same key that finds the rows there. A negative answer passed on
// simply reads no rows.
int QZWCOMMHLIPC::OnGetAudioAlarmClockPlanCount(int commId) {
  return pComm->GetGroupValueCount("enabled", "plan", commId, "audio_alarm_clock");
}

int QZWCOMMHLIPC::OnGetAudioAlarmClockPlans(QZArrayList<QZWAudioAlarmClockPlan_s>* list, int count, int commId) {
  if (list == nullptr) return -1;
  const char* comm = "audio_alarm_clock";
  int r = 0;
  for (int i = 0; i < count; ++i) {
    QZWAudioAlarmClockPlan_s* p = new QZWAudioAlarmClockPlan_s();
    // i is the position in the reply, not the plan's number. For rows plan_1 and plan_4 the
    // positions 0 and 1 give the numbers 1 and 4, which are what a later modify or delete has to
    // name.
    r |= pComm->GetInstanceSuffix(&p->planNumber, i, "enabled", "plan", commId, comm) == 0 ? 0 : -1;
    r |= pComm->GetGroupValueIntAt(&p->enabled, i, "enabled", "plan", commId, comm) == 0 ? 0 : -1;
    r |= DevReadText(pComm, commId, comm, "time", "plan", i, p->time, sizeof(p->time));
    r |= DevReadText(pComm, commId, comm, "audio_lib_id", "plan", i, p->audioLibId, sizeof(p->audioLibId));
    r |= DevReadText(pComm, commId, comm, "comment", "plan", i, p->comment, sizeof(p->comment));
    // A record with failed reads is appended all the same, so the negative result is the one sign
    // of a partly filled plan. The record is freed here only when the list refuses it; otherwise
    // it is left to the list.
    if (list->Append(p) != 0) {
      delete p;
      r = -1;
    }
  }
  return r;
}

// The display readers share one form: refuse if any output is null, then read the section's
// integers, with the pairs naming the reply key for each output.
int QZWCOMMHLIPC::OnGetDisplayPolling(int commId, int* enable, int* interval) {
  if (!AllGiven({enable, interval})) return -1;
  return ReadInts(pComm, commId, "display", "polling", {{"enable", enable}, {"interval", interval}});
}

int QZWCOMMHLIPC::OnGetScreen(int commId, int* brightness, int* stretchMode) {
  if (!AllGiven({brightness, stretchMode})) return -1;
  return ReadInts(pComm, commId, "display", "screen", {{"brightness", brightness}, {"stretch_mode", stretchMode}});
}

int QZWCOMMHLIPC::OnGetScreenSaver(int commId, int* mode, int* enabled, int* basePicId, int* picTotalCount,
                                   int* picFreeSize, int* picTotalSize) {
  // Six pointers of the same type are easy to swap; their order matters in the signature and in
  // the pairs below, not in this check.
  if (!AllGiven({mode, enabled, basePicId, picTotalCount, picFreeSize, picTotalSize})) return -1;
  return ReadInts(pComm, commId, "display", "screensaver",
                  {{"mode", mode},
                   {"enabled", enabled},
                   {"base_pic_id", basePicId},
                   {"pic_total_count", picTotalCount},
                   {"pic_free_size", picFreeSize},
                   {"pic_total_size", picTotalSize}});
}

int QZWCOMMHLIPC::OnGetSmartAwake(int commId, int* enable) {
  if (enable == nullptr) return -1;
  return ReadInts(pComm, commId, "display", "smart_awake", {{"enable", enable}});
}

// path must have room for QZW_DISPLAY_PATH_SIZE characters, as no size is passed in. pictures
// needs count entries.
int QZWCOMMHLIPC::OnGetScreenSaverPicInfo(int commId, char* path, QZWSaverPicInfo_s* pictures, int count,
                                          int* nextPicId) {
  if (path == nullptr || pictures == nullptr || nextPicId == nullptr || count <= 0) return -1;
  const char* comm = "display";
  // The path has no bound on the wire; it is cut to the caller's room.
  int r = DevReadText(pComm, commId, comm, "path", nullptr, -1, path, QZW_DISPLAY_PATH_SIZE);
  // path and next_pic_id are values of the module itself, so they are read without a section; the
  // rows below are in screen_saver_pic_info.
  r |= pComm->GetValueInt(nextPicId, "next_pic_id", commId, comm) == 0 ? 0 : -1;
  for (int i = 0; i < count; ++i) {
    // Id and size are read separately for row i, so one may be filled while the other is missing.
    // More rows asked for than the reply has make the result negative.
    r |= pComm->GetGroupValueIntAt(&pictures[i].picId, i, "pic_id", "screen_saver_pic_info", commId, comm) == 0 ? 0 : -1;
    r |= pComm->GetGroupValueIntAt(&pictures[i].picSize, i, "pic_size", "screen_saver_pic_info", commId, comm) == 0
             ? 0
             : -1;
  }
  return r;
}

int QZWCOMMHLIPC::OnGetWeatherForecastCapability(int* planNum, int commId) {
  if (planNum == nullptr) return -1;
  return ReadNumberText(pComm, commId, "weather_forecast_capability", "plan_num", "capability", -1, planNum);
}

// cityId must have room for QZW_WEATHER_CITY_SIZE characters. The city is read even when the
// switch is missing, so one of the two may be filled although the result is negative.
int QZWCOMMHLIPC::OnGetWeatherForecastInfo(int* enabled, char* cityId, int commId) {
  if (enabled == nullptr || cityId == nullptr) return -1;
  int r = pComm->GetGroupValueInt(enabled, "enabled", "weather_forecast_info", commId, "weather_forecast") == 0 ? 0 : -1;
  return r | DevReadText(pComm, commId, "weather_forecast", "city_id", "weather_forecast_info", -1, cityId,
                         QZW_WEATHER_CITY_SIZE);
}

int QZWCOMMHLIPC::OnGetWeatherForecastPlans(WeatherForecastPlanInfo* plans, int capacity, int commId) {
  if (plans == nullptr) return -1;
  const char* comm = "weather_forecast";
  int n = pComm->GetGroupValueCount("enabled", "plan", commId, comm);
  // Rows beyond the caller's room are left out without an error. An empty or failed count runs no
  // loop and gives 0, and the number of rows read is not handed back.
  if (n > capacity) n = capacity;
  int r = 0;
  for (int i = 0; i < n; ++i) {
    r |= pComm->GetGroupValueIntAt(&plans[i].enabled, i, "enabled", "plan", commId, comm) == 0 ? 0 : -1;
    r |= DevReadText(pComm, commId, comm, "time", "plan", i, plans[i].time, sizeof(plans[i].time));
    // The type is a number sent as text. A row without the key makes the result negative, whereas
    // a text that cannot be converted does not.
    char type[QZWCOMMHLIPC_PATH_SIZE] = "";
    if (DevReadText(pComm, commId, comm, "type", "plan", i, type, sizeof(type)) != 0) {
      r = -1;
    } else {
      // A type that is no number leaves the plan's type as it was.
      NumberText(type, &plans[i].type);
    }
  }
  return r;
}
