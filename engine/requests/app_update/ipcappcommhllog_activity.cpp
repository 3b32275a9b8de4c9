// The activity upload of the log-service request class. Which values an
// event carries is a table per event type; one writer walks it, checks each
// value against the rule of its key in the schema's "events" rows and
// builds the rows as JSON inside "activityInfo".
#include "engine/comm/qzwcomm.h"

#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/app_update/ipcappcommhllog.h"

namespace {

// ActivityEvent stages its values under one fresh call id and, in step, appends their names to a
// spec string that tells the closing CallMethodPlain which entries this upload carries. Arrays
// take a longer path: rows grow in a cJSON tree, each value is validated, and the tree is printed
// to text that is set as a single value of "activityInfo". For events, EventRow finds the type in
// kEventTypes and reads the record's fields by byte offset. Return codes gather in one
// CloudSetterResult, which stops the loops and bars the queueing call once something has failed.
const char kActivityComm[] = "activity_event";
// Used for validation only: the finished text is set in the group "activityInfo", not in this one.
const char kEventRules[] = "events";
const char kDeviceRules[] = "devices";

// How a value of an event is sent.
enum EventValueKind {
  kEventText,      // a text field
  kEventInt,       // a 32-bit field as it is
  kEventElapsed,   // a time field after the activity's start, never below 0
  kEventSince,     // the same, not clamped (a time before the start is refused)
  kEventBytes,     // a 64-bit count as decimal text
  kEventAddress,   // an IPv4 number as dotted text
  kEventPorts,     // the public ports as an array
  kEventOffsets,   // their time offsets as an array
};

// One row of a type's table. The byte offset lets fields of different types share a table, but the
// kind must then fit the field's real width: Value reads 4 bytes for kEventInt and 8 for the times
// and byte counts, and the compiler checks none of this.
struct EventValue {
  const char* key;
  EventValueKind kind;
  size_t offset;  // of the source field in IPCAppLogServiceEvent
  size_t size;    // of a text field
};

// The null pointer is never followed, because sizeof does not evaluate its operand. The key is
// given apart from the field since the two can differ, as with "duration" and endTime.
#define LOG_FIELD(key, kind, field) \
  { key, kind, offsetof(IPCAppLogServiceEvent, field), sizeof(((IPCAppLogServiceEvent*)nullptr)->field) }

// With a start of 1000, a time of 1500 is sent as 500, while 900 gives -100 and goes to the rule
// as a negative number.
const EventValue kFirstPlay[] = {LOG_FIELD("firstPlayTime", kEventSince, time)};
// "duration" is measured from the activity's start, not from the event's own startTime: start 1000
// and endTime 61000 give 60000.
const EventValue kFinish[] = {LOG_FIELD("reason", kEventText, reason), LOG_FIELD("duration", kEventElapsed, endTime),
                              LOG_FIELD("bytesReceived", kEventBytes, bytesReceived)};
// Rows are checked in this order and the first refusal ends the event, so the order decides which
// code the caller gets when several values are bad.
const EventValue kPunch[] = {
    LOG_FIELD("impVersion", kEventInt, impVersion),
    LOG_FIELD("sessionID", kEventText, sessionID),
    LOG_FIELD("devImpVersion", kEventInt, devImpVersion),
    LOG_FIELD("startTime", kEventElapsed, startTime),
    LOG_FIELD("readyTime", kEventElapsed, readyTime),
    LOG_FIELD("punchStartTime", kEventElapsed, punchStartTime),
    LOG_FIELD("punchStopTime", kEventElapsed, punchStopTime),
    LOG_FIELD("stunQuery", kEventElapsed, stunQuery),
    LOG_FIELD("stunResp", kEventElapsed, stunResp),
    LOG_FIELD("synRecv", kEventElapsed, synRecv),
    LOG_FIELD("ackRecv", kEventElapsed, ackRecv),
    LOG_FIELD("endTime", kEventElapsed, endTime),
    LOG_FIELD("appNATType", kEventInt, appNATType),
    LOG_FIELD("devNATType", kEventInt, devNATType),
    LOG_FIELD("stunServerIP", kEventAddress, stunServerIP),
    LOG_FIELD("ackSrcIP", kEventAddress, ackSrcIP),
    LOG_FIELD("ackSrcPort", kEventInt, ackSrcPort),
    LOG_FIELD("punchCounter", kEventInt, punchCounter),
    LOG_FIELD("retryPunch", kEventInt, retryPunch),
    LOG_FIELD("stage", kEventInt, stage),
    LOG_FIELD("errorCode", kEventInt, errorCode),
    LOG_FIELD("punchSupport", kEventInt, punchSupport),
    LOG_FIELD("punchSuccess", kEventInt, punchSuccess),
    LOG_FIELD("publicPorts", kEventPorts, publicPorts),
    LOG_FIELD("publicPortsTimeOffset", kEventOffsets, publicPortsTimeOffset),
};
const EventValue kP2p[] = {LOG_FIELD("sessionID", kEventText, sessionID),
                           LOG_FIELD("streamStartTime", kEventElapsed, streamStartTime),
                           LOG_FIELD("endTime", kEventElapsed, endTime), LOG_FIELD("stopReason", kEventInt, stopReason),
                           LOG_FIELD("bytesReceived", kEventBytes, bytesReceived)};
const EventValue kRelay[] = {LOG_FIELD("impVersion", kEventInt, impVersion),
                             LOG_FIELD("startTime", kEventElapsed, startTime),
                             LOG_FIELD("streamStartTime", kEventElapsed, streamStartTime),
                             LOG_FIELD("endTime", kEventElapsed, endTime),
                             LOG_FIELD("stopReason", kEventInt, stopReason),
                             LOG_FIELD("bytesReceived", kEventBytes, bytesReceived)};
const EventValue kR2p[] = {LOG_FIELD("startTime", kEventElapsed, startTime),
                           LOG_FIELD("endTime", kEventElapsed, endTime), LOG_FIELD("count", kEventInt, count),
                           LOG_FIELD("errorCode", kEventInt, errorCode)};
const EventValue kCloudStorage[] = {LOG_FIELD("streamStartTime", kEventElapsed, streamStartTime),
                                    LOG_FIELD("endTime", kEventElapsed, endTime),
                                    LOG_FIELD("bytesReceived", kEventBytes, bytesReceived)};
// Shared by "hwDecode" and "hwEncode"; only the row's "type" text tells the two apart.
const EventValue kCodec[] = {LOG_FIELD("codecType", kEventText, codecType), LOG_FIELD("width", kEventInt, width),
                             LOG_FIELD("height", kEventInt, height), LOG_FIELD("stopReason", kEventInt, stopReason)};

// Ties a type's name to its table. The count is kept beside the pointer because the array's length
// is lost once it is stored as one.
struct EventType {
  const char* type;
  const EventValue* values;
  size_t count;
};

// The division gives the row count only while table is a real array: kFinish yields 3. A pointer
// passed here would compile and give a wrong count.
#define LOG_TYPE(name, table) \
  { name, table, sizeof(table) / sizeof(table[0]) }

// Any other type sends its type and version only.
const EventType kEventTypes[] = {
    LOG_TYPE("firstPlayTime", kFirstPlay), LOG_TYPE("finish", kFinish),   LOG_TYPE("punch", kPunch),
    LOG_TYPE("p2p", kP2p),                 LOG_TYPE("relay", kRelay),     LOG_TYPE("r2p", kR2p),
    LOG_TYPE("cloudStorage", kCloudStorage), LOG_TYPE("hwDecode", kCodec), LOG_TYPE("hwEncode", kCodec),
};

#undef LOG_TYPE
#undef LOG_FIELD

// A record's text field, never read past its size.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// T must be as wide as the field at offset. The bytes are copied with memcpy rather than read
// through a cast pointer, which keeps the read valid whatever the alignment or the declared type.
template <typename T>
T FieldValue(const IPCAppLogServiceEvent& e, size_t offset) {
  T v;
  memcpy(&v, reinterpret_cast<const char*>(&e) + offset, sizeof(v));
  return v;
}

// Builds one event's row; 0, or the first refusal of a value's rule.
class EventRow {
 public:
  // The engine is borrowed and must outlive this object; start is what the event times are
  // measured from.
  EventRow(const QZWCOMMUNICATION* engine, int64_t start) : engine_(engine), start_(start) {}

  // "type" and "version" go in first for a known or unknown type, then the rows of the matching
  // table: a "p2p" event gets these two and five more. After a refusal the row stays half filled,
  // so the caller must drop the list.
  int Add(const IPCAppLogServiceEvent& e, cJSON* row) {
    std::string type = FieldText(e.type, sizeof(e.type));
    int r = Text(row, "type", type);
    if (r == 0) r = Text(row, "version", FieldText(e.version, sizeof(e.version)));
    for (const EventType& t : kEventTypes) {
      // The names in kEventTypes differ, so at most one table is walked; after an error the
      // remaining types are passed over and r survives to the return.
      if (r != 0 || type != t.type) continue;
      for (size_t i = 0; i < t.count && r == 0; ++i) r = Value(e, t.values[i], row);
    }
    return r;
  }

 private:
  // Only a negative result counts as a refusal. The check comes before the add, so a refused text
  // never enters the row.
  int Text(cJSON* row, const char* key, const std::string& text) {
    int r = engine_->ValidateGroupChar(text.c_str(), key, kEventRules, kActivityComm, nullptr);
    if (r < 0) return r;
    cJSON_AddStringToObject(row, key, text.c_str());
    return 0;
  }
  // The rule sees the exact 64-bit value, but JSON gets a double, which is exact for whole numbers
  // only up to 2^53. Byte counts avoid that limit by going through Text.
  int Number(cJSON* row, const char* key, int64_t value) {
    int r = engine_->ValidateGroupLong(value, key, kEventRules, kActivityComm, nullptr);
    if (r < 0) return r;
    cJSON_AddNumberToObject(row, key, (double)value);
    return 0;
  }
  // The list is attached to the row before it is filled, so deleting the tree frees it even when
  // an element is refused halfway. Zero elements are sent too; the array length does not depend on
  // how many were set.
  int Array(cJSON* row, const char* key, const int32_t* values, int count) {
    cJSON* list = cJSON_AddArrayToObject(row, key);
    for (int i = 0; i < count; ++i) {
      int r = engine_->ValidateGroupInt(values[i], key, kEventRules, kActivityComm, nullptr);
      if (r < 0) return r;
      cJSON_AddItemToArray(list, cJSON_CreateNumber(values[i]));
    }
    return 0;
  }
  // Turns one record field into the form its kind asks for and passes it to Text, Number or Array,
  // which do the checking.
  int Value(const IPCAppLogServiceEvent& e, const EventValue& v, cJSON* row) {
    const char* base = reinterpret_cast<const char*>(&e);
    switch (v.kind) {
      case kEventText:
        return Text(row, v.key, FieldText(base + v.offset, v.size));
      case kEventInt:
        return Number(row, v.key, FieldValue<int32_t>(e, v.offset));
      case kEventElapsed:
        // A field left at 0 with a start of 1000 is sent as 0, not as -1000.
        return Number(row, v.key, IPCAPPCOMMHLLOG::ClampedElapsed(FieldValue<int64_t>(e, v.offset), start_));
      case kEventSince:
        return Number(row, v.key, FieldValue<int64_t>(e, v.offset) - start_);
      case kEventBytes: {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters and the terminator,
        // so 24 is enough.
        char text[24];
        snprintf(text, sizeof(text), "%" PRId64, FieldValue<int64_t>(e, v.offset));
        return Text(row, v.key, text);
      }
      case kEventAddress: {
        uint32_t a = FieldValue<uint32_t>(e, v.offset);
        char text[16];
        snprintf(text, sizeof(text), "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xff, (a >> 8) & 0xff, a & 0xff);
        return Text(row, v.key, text);
      }
      case kEventPorts:
        // Arrays are taken from the record by name, so the table's offset and size play no part.
        // Seven ports but six offsets are sent.
        return Array(row, v.key, e.publicPorts, IPC_LOG_PUBLIC_PORTS);
      case kEventOffsets:
        return Array(row, v.key, e.publicPortsTimeOffset, IPC_LOG_PUBLIC_PORT_OFFSETS);
    }
    // Reached only for a kind outside the enum, and then counted as a refusal.
    return -1;
  }

  const QZWCOMMUNICATION* engine_;
  int64_t start_;
};

// The JSON text of a built array, or "" when it cannot be printed.
std::string Printed(cJSON* item) {
  char* text = cJSON_PrintUnformatted(item);
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  return out;
}

}  // namespace

// The activity is read only: firstSend stays as it is, and clearing it after a completed upload is
// up to the caller. A negative eventCount is refused with -1, whereas a bad deviceCount is merely
// brought into range.
int IPCAPPCOMMHLLOG::ActivityEvent(const char* version, const char* clientType, const char* networkType,
                                   const IPCAppLogServiceClientInfo* client, const IPCAPPLOGSERVICEACTIVITY* activity,
                                   RecordQueue* outQueue) {
  if (pComm == nullptr || client == nullptr || activity == nullptr ||
      (activity->eventCount > 0 && activity->event == nullptr) || activity->eventCount < 0) {
    return -1;
  }
  const char* comm = kActivityComm;
  bool first = activity->firstSend != 0;
  // This id joins the values set below to the call at the end; both must use the same id and comm
  // name.
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  // A null text is passed on as an empty one, so the setter's result decides whether the upload
  // may go on.
  result.Add(pComm->SetValueChar(id, version != nullptr ? version : "", "version", comm));
  result.Add(pComm->SetValueChar(id, clientType != nullptr ? clientType : "", "clientType", comm));
  result.Add(pComm->SetGroupValueChar(id, FieldText(client->appID, sizeof(client->appID)).c_str(), "appID",
                                      "clientInfo", comm));
  // Groups are written as a name and its members in parentheses. A later upload without events
  // ends as "version clientType clientInfo ( appID ) activityInfo ( activityID )". A value set
  // without its name here, or named without being set, would put the two out of step.
  std::string spec = "version clientType clientInfo ( appID";
  if (first) {
    result.Add(pComm->SetGroupValueChar(id, FieldText(client->model, sizeof(client->model)).c_str(), "model",
                                        "clientInfo", comm));
    result.Add(pComm->SetGroupValueChar(id, FieldText(client->systemVersion, sizeof(client->systemVersion)).c_str(),
                                        "systemVersion", "clientInfo", comm));
    result.Add(pComm->SetGroupValueChar(id, FieldText(client->buildNumber, sizeof(client->buildNumber)).c_str(),
                                        "buildNumber", "clientInfo", comm));
    result.Add(pComm->SetGroupValueChar(id, FieldText(client->appCategory, sizeof(client->appCategory)).c_str(),
                                        "appCategory", "clientInfo", comm));
    spec += " model systemVersion buildNumber appCategory";
  }
  // Closes clientInfo, so its members must have been appended before this point.
  spec += " ) activityInfo ( activityID";
  char activityId[24];
  snprintf(activityId, sizeof(activityId), "%" PRId64, activity->activityId);
  result.Add(pComm->SetGroupValueChar(id, activityId, "activityID", "activityInfo", comm));
  // Clamped to the array in the record: -3 becomes 0 and 40 becomes 32, which keeps the loop
  // inside devices.
  int devices = activity->deviceCount < 0 ? 0 : activity->deviceCount;
  if (devices > IPC_LOG_ACTIVITY_MAX_DEVICES) devices = IPC_LOG_ACTIVITY_MAX_DEVICES;
  if (first) {
    result.Add(pComm->SetGroupValueChar(id, FieldText(activity->userType, sizeof(activity->userType)).c_str(),
                                        "userType", "activityInfo", comm));
    result.Add(pComm->SetGroupValueChar(id, FieldText(activity->activityType, sizeof(activity->activityType)).c_str(),
                                        "activityType", "activityInfo", comm));
    result.Add(pComm->SetGroupValueChar(id, networkType != nullptr ? networkType : "", "networkType", "activityInfo",
                                        comm));
    spec += " userType activityType networkType";
    if (devices > 0) {
      cJSON* list = cJSON_CreateArray();
      for (int i = 0; i < devices && !result.Failed(); ++i) {
        const IPCAppLogServiceDevice& d = activity->devices[i];
        cJSON* row = cJSON_CreateObject();
        // Attached at once, so the single cJSON_Delete of the list frees this row on success and
        // failure alike.
        cJSON_AddItemToArray(list, row);
        struct {
          const char* key;
          std::string text;
        } const fields[] = {{"devID", FieldText(d.devID, sizeof(d.devID))},
                            {"firmwareVersion", FieldText(d.firmwareVersion, sizeof(d.firmwareVersion))},
                            {"devModel", FieldText(d.devModel, sizeof(d.devModel))}};
        // All three fields of a device are checked and added even if one is refused; the outer
        // loop then stops and the list is deleted without being printed.
        for (const auto& f : fields) {
          int r = pComm->ValidateGroupChar(f.text.c_str(), f.key, kDeviceRules, comm, nullptr);
          result.Add(r);
          cJSON_AddStringToObject(row, f.key, f.text.c_str());
        }
      }
      if (!result.Failed()) {
        result.Add(pComm->SetGroupValueChar(id, Printed(list).c_str(), "devices", "activityInfo", comm));
      }
      cJSON_Delete(list);
      spec += " devices";
    }
  }
  // Events are not built when an earlier value has failed, as the upload is already lost.
  if (activity->eventCount > 0 && !result.Failed()) {
    cJSON* list = cJSON_CreateArray();
    EventRow rows(pComm, activity->startTick);
    for (int k = 0; k < activity->eventCount && !result.Failed(); ++k) {
      cJSON* row = cJSON_CreateObject();
      cJSON_AddItemToArray(list, row);
      result.Add(rows.Add(activity->event[k], row));
    }
    if (!result.Failed()) {
      // The whole array travels as one text value, so its elements had to be checked one by one
      // before printing.
      result.Add(pComm->SetGroupValueChar(id, Printed(list).c_str(), "events", "activityInfo", comm));
    }
    cJSON_Delete(list);
    spec += " events";
  }
  spec += " )";
  // A value its rule refuses ends the upload before anything is queued,
  // with or without events.
  if (result.Failed()) return result.First();
  return pComm->CallMethodPlain(spec.c_str(), IPCAPPCOMMHLLOG_TIMEOUT_MS, outQueue, comm, id);
}
