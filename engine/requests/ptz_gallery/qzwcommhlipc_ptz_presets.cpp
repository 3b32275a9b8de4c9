// Presets, tours and the weekly PTZ plan: the builders. The list-valued
// ones (remove presets, ask for or remove tours by number, the plan's
// weekday rows) set their elements here; the others are rows of the table.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/device/ipc_device_records.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/ptz_gallery/ptz_plan_days.h"
#include "engine/requests/ptz_gallery/ptz_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Turns the arguments of a call into one device request and returns what the sender returns.
// Methods with a fixed set of values pack them into a DevFieldValue array for PtzSendRow. The
// list-valued ones check their arguments, draw a comm id, store the values in pComm under that id
// and then hand SendDeviceRequest the id with a request text naming the keys. That order matters:
// a refusal before the id is drawn has nothing to undo, and one after it goes through
// PtzPresetsRefused.
const char kPtzPresetsPreset[] = "preset";
const char kPtzPresetsTour[] = "tour";
const char kPtzPresetsPlan[] = "ptz_plan";

// The first refusal of a list's setters is the builder's answer, with the
// drawn values dropped.
int PtzPresetsRefused(QZWCOMMUNICATION* e, int commId, const char* what, int code) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request %s: a value was refused (%d)\n", what, code);
  // Without this the values stored so far would stay under an id that is never sent.
  e->requestPage.RemoveComm(commId);
  return code;
}

}  // namespace

int QZWCOMMHLIPC::GetAllPresets(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendGet(this, PTZ_GET_PRESETS, replyQueue, route);
}

int QZWCOMMHLIPC::GetPresetsByPage(int startId, int count, RecordQueue* replyQueue, DeviceRoute route) {
  // The values carry no keys, so their order has to be the row's. It differs between requests: the
  // channel comes first here and second in GotoPreset.
  DevFieldValue v[] = {PtzChannelValue(route), DevNumber(startId), DevNumber(count)};
  return PtzSendRow(this, PTZ_REQ_GET_PRESET_PAGE, v, replyQueue, route);
}

int QZWCOMMHLIPC::GotoPreset(int presetId, float speedPan, float speedTilt, float speedZoom, RecordQueue* replyQueue,
                             DeviceRoute route) {
  // One text buffer for each speed, declared at function level so that the texts last until
  // PtzSendRow returns.
  PtzFloatText t[3];
  DevFieldValue v[] = {DevNumber(presetId), PtzChannelValue(route), PtzSpeed(speedPan, &t[0]),
                       PtzSpeed(speedTilt, &t[1]), PtzSpeed(speedZoom, &t[2])};
  return PtzSendRow(this, PTZ_REQ_GOTO_PRESET, v, replyQueue, route);
}

int QZWCOMMHLIPC::ClearPreset(RecordQueue* replyQueue, DeviceRoute route) {
  // Both row ids are passed, and PtzSendEmptyForm makes the choice between them; ClearTour and
  // DoQuickTour work the same way.
  return PtzSendEmptyForm(this, PTZ_REQ_CLEAR_PRESET, PTZ_REQ_CLEAR_PRESET_DEVICE, replyQueue, route);
}

int QZWCOMMHLIPC::SetPreset(int presetId, const char* name, int savePtz, RecordQueue* replyQueue,
                            DeviceRoute route) {
  // DevNone holds the place of a value that is not given, so the later ones keep their positions.
  // A presetId of 0 or less counts as not given, while savePtz is left out only when negative: 0
  // is a real setting and is sent.
  DevFieldValue v[] = {PtzChannelValue(route), presetId > 0 ? DevNumber(presetId) : DevNone(), DevText(name),
                       savePtz >= 0 ? DevNumber(savePtz) : DevNone()};
  return PtzSendRow(this, PTZ_REQ_SET_PRESET, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetPresetConfig(int imageFreezeEnabled, float speed, RecordQueue* replyQueue, DeviceRoute route) {
  char text[PTZ_FLOAT_BUFFER_SIZE];
  // %f writes six decimals, so 0.5 goes out as "0.500000". snprintf cuts a longer text to the
  // buffer rather than running past it.
  snprintf(text, sizeof(text), "%f", (double)speed);
  DevFieldValue v[] = {DevNumber(imageFreezeEnabled), DevText(text)};
  return PtzSendRow(this, PTZ_REQ_PRESET_CONFIG, v, replyQueue, route, nullptr, true);
}

int QZWCOMMHLIPC::SetPresetIndex(int presetId, int index, RecordQueue* replyQueue, DeviceRoute route) {
  // A presetId below 1 becomes DevNone, but the index is sent as it stands, 0 and negatives
  // included.
  DevFieldValue v[] = {presetId >= 1 ? DevNumber(presetId) : DevNone(), DevNumber(index)};
  return PtzSendRow(this, PTZ_REQ_SET_PRESET_INDEX, v, replyQueue, route);
}

int QZWCOMMHLIPC::RemovePreset(const int* ids, int count, RecordQueue* replyQueue, DeviceRoute route) {
  // A count of 0 is accepted, even with null ids, and sends a request for which no id was set.
  // RemoveTour is stricter and refuses a null list whatever the count.
  if (pComm == nullptr || count < 0 || count > QZW_PRESET_REMOVE_MAX || (count > 0 && ids == nullptr))
    return QZWCOMMHLIPC_ERR;
  const char* section = "remove_preset";
  // From here on the values belong to this id, so an early return has to drop them first.
  int commId = QZWCOMMUNICATION::GenCommID();
  int r = 0;
  if (PtzChannelInSection(route)) r = pComm->SetGroupValueInt(commId, route.channel, "channel", section, kPtzPresetsPreset);
  // Each id becomes the element of its list position: {4, 7} stores 4 at element 0 and 7 at
  // element 1. The test on r ends the loop at the first refusal, and also skips it when the
  // channel was refused, so r still holds that code below.
  for (int i = 0; i < count && r >= 0; ++i) r = pComm->SetGroupValueIntAt(commId, ids[i], i, "id", section, kPtzPresetsPreset);
  if (r < 0) return PtzPresetsRefused(pComm, commId, "RemovePreset", r);
  // The text has to name the keys that were set, so it hangs on the same route test as the channel
  // above.
  const char* request = PtzChannelInSection(route) ? "remove_preset ( channel id )" : "remove_preset ( id )";
  return SendDeviceRequest(QZWCOMM_METHOD_DO, request, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kPtzPresetsPreset, replyQueue, commId, route);
}

int QZWCOMMHLIPC::GetAllTours(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendGet(this, PTZ_GET_TOURS, replyQueue, route);
}

int QZWCOMMHLIPC::GetSpecificTour(const int* tourNumbers, int count, RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr || tourNumbers == nullptr || count < 0 || count > QZW_TOUR_MAX) return QZWCOMMHLIPC_ERR;
  char base[IPC_SECTION_NAME_SIZE];
  // The route is checked before an id is drawn, so this return leaves nothing behind.
  if (MakeChannelSectionName(base, kPtzPresetsTour, route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
  // With no numbers there are no values to store, and -1 goes out in place of an id, as in
  // PTZGetPlan.
  int commId = count > 0 ? QZWCOMMUNICATION::GenCommID() : -1;
  for (int i = 0; i < count; ++i) {
    // The 16 extra bytes hold the underscore and the longest 32-bit number, "-2147483648", which
    // together take 12.
    char name[IPC_SECTION_NAME_SIZE + 16];
    // With a base of "tour", number 3 is asked for as "tour_3". OnGetSpecificTour builds its
    // section names in the same way, so the two must change together.
    snprintf(name, sizeof(name), "%s_%d", base, tourNumbers[i]);
    int r = pComm->SetValueCharAt(commId, name, i, "name", kPtzPresetsTour);
    if (r < 0) return PtzPresetsRefused(pComm, commId, "GetSpecificTour", r);
  }
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "name", QZWCOMMHLIPC_TIMEOUT_MS, kPtzPresetsTour, replyQueue, commId, route);
}

int QZWCOMMHLIPC::GetTourInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendGet(this, PTZ_GET_TOUR_INFO, replyQueue, route);
}

int QZWCOMMHLIPC::GetScanTour(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendGet(this, PTZ_GET_SCAN_TOUR, replyQueue, route);
}

int QZWCOMMHLIPC::AddTour(const char* name, int tourNumber, RecordQueue* replyQueue, DeviceRoute route) {
  // Tour numbers count from 1, and QZW_TOUR_MAX itself is allowed.
  if (pComm == nullptr || tourNumber < 1 || tourNumber > QZW_TOUR_MAX) return QZWCOMMHLIPC_ERR;
  char section[IPC_SECTION_NAME_SIZE];
  if (MakeChannelSectionName(section, kPtzPresetsTour, route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
  int commId = QZWCOMMUNICATION::GenCommID();
  if (name != nullptr) {
    // The tour number travels as the element index, not as a value of its own: tour 3 has its name
    // stored at element 3. A null name stores nothing, yet the request below still lists the key.
    int r = pComm->SetGroupValueCharAt(commId, name, tourNumber, "name", section, kPtzPresetsTour);
    if (r < 0) return PtzPresetsRefused(pComm, commId, "AddTour", r);
  }
  std::string request = std::string(section) + " ( name )";
  return SendDeviceRequest(QZWCOMM_METHOD_ADD, request.c_str(), QZWCOMMHLIPC_LONG_TIMEOUT_MS, kPtzPresetsTour, replyQueue, commId,
                           route);
}

int QZWCOMMHLIPC::ModifyTour(const TourDetailInfo* tour, RecordQueue* replyQueue, DeviceRoute route) {
  // The count is checked here because it bounds the reads of tour->spots below.
  if (tour == nullptr || tour->spotCount < 0 || tour->spotCount > QZW_TOUR_SPOTS) return QZWCOMMHLIPC_ERR;
  // {"id":["3","5"],"stay_time":["10","20"]}: every number quoted.
  std::string spot = "{\"id\":[";
  // Two passes over the same spots keep the lists parallel: position i of "id" and position i of
  // "stay_time" describe one spot. With no spots both lists come out empty, as in
  // {"id":[],"stay_time":[]}. The numbers need no escaping, since to_string gives only digits and
  // a minus sign.
  for (int i = 0; i < tour->spotCount; ++i) {
    if (i > 0) spot += ',';
    spot += "\"" + std::to_string(tour->spots[i].spotId) + "\"";
  }
  spot += "],\"stay_time\":[";
  for (int i = 0; i < tour->spotCount; ++i) {
    if (i > 0) spot += ',';
    spot += "\"" + std::to_string(tour->spots[i].stayTime) + "\"";
  }
  spot += "]}";
  char name[QZW_TOUR_DETAIL_NAME_SIZE];
  // Copies the whole field and then sets the last byte to zero, so a name that fills its field
  // without a terminator still ends; its last character is lost.
  memcpy(name, tour->name, sizeof(name));
  name[sizeof(name) - 1] = '\0';
  // The values are built from name and spot, so both must stay unchanged until the send returns.
  DevFieldValue v[] = {PtzChannelValue(route), DevNumber(tour->id), DevText(name), DevText(spot.c_str())};
  return PtzSendRow(this, PTZ_REQ_MODIFY_TOUR, v, replyQueue, route);
}

int QZWCOMMHLIPC::ClearTour(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendEmptyForm(this, PTZ_REQ_CLEAR_TOUR, PTZ_REQ_CLEAR_TOUR_DEVICE, replyQueue, route);
}

int QZWCOMMHLIPC::DoQuickTour(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendEmptyForm(this, PTZ_REQ_QUICK_TOUR, PTZ_REQ_QUICK_TOUR_DEVICE, replyQueue, route);
}

int QZWCOMMHLIPC::OperateTour(int tourId, int action, RecordQueue* replyQueue, DeviceRoute route) {
  // Here the channel sits between the tour and the action.
  DevFieldValue v[] = {DevNumber(tourId), PtzChannelValue(route), DevNumber(action)};
  return PtzSendRow(this, PTZ_REQ_OPERATE_TOUR, v, replyQueue, route);
}

int QZWCOMMHLIPC::RemoveTour(const unsigned* tourNumbers, int count, RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr || tourNumbers == nullptr || count < 0 || count > QZW_TOUR_MAX) return QZWCOMMHLIPC_ERR;
  int commId = QZWCOMMUNICATION::GenCommID();
  for (int i = 0; i < count; ++i) {
    char name[32];
    // The name is built without the channel, unlike in GetSpecificTour; the channel goes as a key
    // of its own below. "tour_" with ten digits and the terminator takes 16 of the 32 bytes.
    snprintf(name, sizeof(name), "tour_%u", tourNumbers[i]);
    int r = pComm->SetValueCharAt(commId, name, i, "name", kPtzPresetsTour);
    if (r < 0) return PtzPresetsRefused(pComm, commId, "RemoveTour", r);
  }
  if (PtzChannelInSection(route)) {
    // Set directly under the command with no section, whereas RemovePreset puts its channel inside
    // "remove_preset".
    int r = pComm->SetValueInt(commId, route.channel, "channel", kPtzPresetsTour);
    if (r < 0) return PtzPresetsRefused(pComm, commId, "RemoveTour", r);
  }
  const char* request = PtzChannelInSection(route) ? "name channel" : "name";
  return SendDeviceRequest(QZWCOMM_METHOD_DELETE, request, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kPtzPresetsTour, replyQueue, commId,
                           route);
}

int QZWCOMMHLIPC::SetScanTour(const ScanTourInfo* info, RecordQueue* replyQueue, DeviceRoute route) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevNumber(info->xCoordStart), DevNumber(info->xCoordEnd), DevNumber(info->startTime),
                       DevNumber(info->endTime)};
  return PtzSendRow(this, PTZ_REQ_SCAN_TOUR, v, replyQueue, route, nullptr, true);
}

int QZWCOMMHLIPC::SetTourConfig(int recurringTimes, int recurringDuration, int stayTime, RecordQueue* replyQueue,
                                DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(recurringTimes), DevNumber(recurringDuration), DevNumber(stayTime)};
  return PtzSendRow(this, PTZ_REQ_TOUR_CONFIG, v, replyQueue, route, nullptr, true);
}

int QZWCOMMHLIPC::SetTourInfo(int enabled, int tourType, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(enabled), DevNumber(tourType)};
  return PtzSendRow(this, PTZ_REQ_TOUR_INFO, v, replyQueue, route, nullptr, true);
}

int QZWCOMMHLIPC::PTZGetPlan(int weekdayBits, RecordQueue* replyQueue, DeviceRoute route) {
  std::string request;
  for (int d = 0; d < QZW_PTZ_WEEKDAYS; ++d) {
    // Bit d picks the day PtzPlanDayName gives for d: a mask of 5 asks for days 0 and 2. Bits at
    // or above QZW_PTZ_WEEKDAYS are ignored, and a mask with no usable bit sends an empty request
    // text.
    if ((weekdayBits & (1 << d)) != 0) request += std::string(PtzPlanDayName(d)) + " ";
  }
  return SendDeviceRequest(QZWCOMM_METHOD_GET, request.c_str(), QZWCOMMHLIPC_TIMEOUT_MS, kPtzPresetsPlan, replyQueue, -1, route);
}

int QZWCOMMHLIPC::PTZSetPlan(const QZWPTZPLAN_s* entries, int count, RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr || count < 0 || (count > 0 && entries == nullptr)) return QZWCOMMHLIPC_ERR;
  int commId = QZWCOMMUNICATION::GenCommID();
  // The command's section, then each weekday named once with its window
  // fields: the engine writes the fields a request names per section.
  std::string request = "set_plan_config ";
  int r = 0;
  if (PtzChannelInSection(route)) {
    r = pComm->SetGroupValueInt(commId, route.channel, "channel", "set_plan_config", kPtzPresetsPlan);
    request += "( channel ) ";
  }
  // Marks the days already in the request text, so a day with several windows is named once while
  // each window still stores its own values.
  bool named[QZW_PTZ_WEEKDAYS] = {};
  for (int i = 0; i < count && r >= 0; ++i) {
    const QZWPTZPLAN_s& e = entries[i];
    // An entry is stored under one day only, the one PtzPlanFirstDay returns. To give several days
    // the same window the caller passes an entry for each.
    int d = PtzPlanFirstDay(e.weekdays);
    // An entry without a day is skipped and is no error; if every entry is skipped, only the
    // command's section is sent.
    if (d < 0) continue;
    const char* day = PtzPlanDayName(d);
    // The element is the entry's own index, not its place in the array, so two entries with the
    // same day and index write to the same element. The four results are joined with |, which
    // keeps the sign bit: one refusal makes r negative and ends the loop after this row. The
    // joined code may match none of them, as -2 | -3 gives -1.
    r |= pComm->SetGroupValueIntAt(commId, e.startTime, e.index, "start_time", day, kPtzPresetsPlan);
    r |= pComm->SetGroupValueIntAt(commId, e.endTime, e.index, "end_time", day, kPtzPresetsPlan);
    r |= pComm->SetGroupValueIntAt(commId, e.actionType, e.index, "action_type", day, kPtzPresetsPlan);
    r |= pComm->SetGroupValueIntAt(commId, e.actionId, e.index, "action_id", day, kPtzPresetsPlan);
    if (!named[d]) request += std::string(day) + " ( start_time end_time action_type action_id ) ";
    named[d] = true;
  }
  // One refused value drops the whole plan, so a plan is never sent in part.
  if (r < 0) return PtzPresetsRefused(pComm, commId, "PTZSetPlan", r);
  return SendDeviceRequest(QZWCOMM_METHOD_DO, request.c_str(), QZWCOMMHLIPC_TIMEOUT_MS, kPtzPresetsPlan, replyQueue, commId, route);
}
