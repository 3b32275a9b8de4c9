// The activity upload of the log-service request class. Which values an
// event carries is a table per event type; one writer walks it, checks each
// value against the rule of its key in the schema's "events" rows and
// builds the rows as JSON inside "activityInfo".
#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_request_util.h"
#include "engine/requests/app_log_event_records.h"
#include "engine/requests/ipcappcommhllog.h"

namespace {

// Checks one activity report value by value, stores the values under a fresh request id and sends
// them with a text that names them. ActivityEvent sets the plain values, then the devices and the
// event as JSON text, and gathers refusals in one result. For the event it hands raw bytes to
// EventRow, which reads the type from the record's head, finds that type's table and lets the kind
// of each entry pick the conversion and the check. The cJSON trees live only until their text is
// printed.
const char kActivityComm[] = "activity_event";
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

// Offset and size are taken from the record struct by LOG_FIELD, so a field may move inside its
// struct without a change here. Its C type must still match what EventRow::Value reads for the
// kind.
struct EventValue {
  const char* key;
  EventValueKind kind;
  size_t offset;  // of the source field in its type's record
  size_t size;    // of a text field
};

// The null pointer is not followed, since sizeof looks only at the field's type. Number fields get
// a size too, but only kEventText uses it.
#define LOG_FIELD(record, key, kind, field) \
  { key, kind, offsetof(record, field), sizeof(((record*)nullptr)->field) }

#define FP(key, kind, field) LOG_FIELD(IPCAppLogFirstPlayEvent, key, kind, field)
// The one kEventSince entry: a negative difference reaches the rule of its key instead of being
// raised to 0.
const EventValue kFirstPlay[] = {FP("firstPlayTime", kEventSince, time)};
#define FI(key, kind, field) LOG_FIELD(IPCAppLogFinishEvent, key, kind, field)
const EventValue kFinish[] = {FI("reason", kEventText, reason), FI("duration", kEventElapsed, endTime),
                              FI("bytesReceived", kEventBytes, bytesReceived)};
#define PU(key, kind, field) LOG_FIELD(IPCAppLogPunchEvent, key, kind, field)
// Table order is the order of checking, so the first refused entry decides the code that Add
// returns.
const EventValue kPunch[] = {
    PU("impVersion", kEventInt, impVersion),
    PU("sessionID", kEventText, sessionID),
    PU("devImpVersion", kEventInt, devImpVersion),
    PU("startTime", kEventElapsed, startTime),
    PU("readyTime", kEventElapsed, readyTime),
    PU("punchStartTime", kEventElapsed, punchStartTime),
    PU("punchStopTime", kEventElapsed, punchStopTime),
    PU("stunQuery", kEventElapsed, stunQuery),
    PU("stunResp", kEventElapsed, stunResp),
    PU("synRecv", kEventElapsed, synRecv),
    PU("ackRecv", kEventElapsed, ackRecv),
    PU("endTime", kEventElapsed, endTime),
    PU("appNATType", kEventInt, appNATType),
    PU("devNATType", kEventInt, devNATType),
    PU("stunServerIP", kEventAddress, stunServerIP),
    PU("ackSrcIP", kEventAddress, ackSrcIP),
    PU("ackSrcPort", kEventInt, ackSrcPort),
    PU("punchCounter", kEventInt, punchCounter),
    PU("retryPunch", kEventInt, retryPunch),
    PU("stage", kEventInt, stage),
    PU("errorCode", kEventInt, errorCode),
    PU("punchSupport", kEventInt, punchSupport),
    PU("punchSuccess", kEventInt, punchSuccess),
    PU("publicPorts", kEventPorts, publicPorts),
    PU("publicPortsTimeOffset", kEventOffsets, publicPortsTimeOffset),
};
#define P2(key, kind, field) LOG_FIELD(IPCAppLogP2pEvent, key, kind, field)
const EventValue kP2p[] = {P2("sessionID", kEventText, sessionID), P2("streamStartTime", kEventElapsed, streamStartTime),
                           P2("endTime", kEventElapsed, endTime), P2("stopReason", kEventInt, stopReason),
                           P2("bytesReceived", kEventBytes, bytesReceived)};
#define RE(key, kind, field) LOG_FIELD(IPCAppLogRelayEvent, key, kind, field)
const EventValue kRelay[] = {RE("impVersion", kEventInt, impVersion), RE("startTime", kEventElapsed, startTime),
                             RE("streamStartTime", kEventElapsed, streamStartTime),
                             RE("endTime", kEventElapsed, endTime), RE("stopReason", kEventInt, stopReason),
                             RE("bytesReceived", kEventBytes, bytesReceived)};
#define R2(key, kind, field) LOG_FIELD(IPCAppLogR2pEvent, key, kind, field)
const EventValue kR2p[] = {R2("startTime", kEventElapsed, startTime), R2("endTime", kEventElapsed, endTime),
                           R2("count", kEventInt, count), R2("errorCode", kEventInt, errorCode)};
#define CS(key, kind, field) LOG_FIELD(IPCAppLogCloudStorageEvent, key, kind, field)
const EventValue kCloudStorage[] = {CS("streamStartTime", kEventElapsed, streamStartTime),
                                    CS("endTime", kEventElapsed, endTime),
                                    CS("bytesReceived", kEventBytes, bytesReceived)};
#define CO(key, kind, field) LOG_FIELD(IPCAppLogCodecEvent, key, kind, field)
// Serves both "hwDecode" and "hwEncode", so an entry added here changes both types.
const EventValue kCodec[] = {CO("codecType", kEventText, codecType), CO("width", kEventInt, width),
                             CO("height", kEventInt, height), CO("stopReason", kEventInt, stopReason)};

// Ties the type text in a record's head to its table. recordSize is both the least length Add
// accepts for the type and the number of bytes it copies.
struct EventType {
  const char* type;
  const EventValue* values;
  size_t count;
  size_t recordSize;  // bytes of its layout
};

#define LOG_TYPE(name, table, record) \
  { name, table, sizeof(table) / sizeof(table[0]), sizeof(record) }

// Any other type sends its type and version only.
const EventType kEventTypes[] = {
    LOG_TYPE("firstPlayTime", kFirstPlay, IPCAppLogFirstPlayEvent),
    LOG_TYPE("finish", kFinish, IPCAppLogFinishEvent),
    LOG_TYPE("punch", kPunch, IPCAppLogPunchEvent),
    LOG_TYPE("p2p", kP2p, IPCAppLogP2pEvent),
    LOG_TYPE("relay", kRelay, IPCAppLogRelayEvent),
    LOG_TYPE("r2p", kR2p, IPCAppLogR2pEvent),
    LOG_TYPE("cloudStorage", kCloudStorage, IPCAppLogCloudStorageEvent),
    LOG_TYPE("hwDecode", kCodec, IPCAppLogCodecEvent),
    LOG_TYPE("hwEncode", kCodec, IPCAppLogCodecEvent),
};

// The largest layout: a kept record is copied into a buffer of this size.
const size_t kMaxEventRecord = sizeof(IPCAppLogPunchEvent);

// A record's text field, never read past its size.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Copies the bytes instead of casting the pointer, because the record is a byte buffer that need
// not be aligned for T. T must have the size of the source field: an int32_t field read as int64_t
// would take in the four bytes after it.
template <typename T>
T FieldValue(const unsigned char* record, size_t offset) {
  T v;
  memcpy(&v, record + offset, sizeof(v));
  return v;
}

// Builds one event's row; 0, or the first refusal of a value's rule.
class EventRow {
 public:
  // Borrows the engine pointer without owning it. start is the zero point of both time kinds.
  EventRow(const QZWCOMMUNICATION* engine, int64_t start) : engine_(engine), start_(start) {}

  // record holds bytes bytes of one event.
  int Add(const unsigned char* record, size_t bytes, cJSON* row) {
    // The head holds the type text that selects the table, so a record shorter than it cannot be
    // handled at all.
    if (bytes < sizeof(IPCAppLogServiceEventHead)) return -1;
    IPCAppLogServiceEventHead head;
    memcpy(&head, record, sizeof(head));
    std::string type = FieldText(head.type, sizeof(head.type));
    // The type's own rule runs before the length check of its layout, so a refused type returns
    // the rule's code rather than -1.
    int r = Text(row, "type", type);
    if (r == 0) r = Text(row, "version", FieldText(head.version, sizeof(head.version)));
    for (const EventType& t : kEventTypes) {
      // After a refused type or version no entry is taken and no further field is read. The
      // table's names differ, so at most one entry matches.
      if (r != 0 || type != t.type) continue;
      // A record shorter than its layout would be read past its end.
      if (bytes < t.recordSize) return -1;
      // recordSize bytes are copied into this buffer, so a type added to kEventTypes must not have
      // a layout larger than kMaxEventRecord.
      unsigned char copy[kMaxEventRecord];
      // Bytes beyond the layout are ignored: a record 8 bytes longer gives the same row.
      memcpy(copy, record, t.recordSize);
      // Values added before a refusal stay in the row, which the caller then deletes unsent.
      for (size_t i = 0; i < t.count && r == 0; ++i) r = Value(copy, t.values[i], row);
    }
    return r;
  }

 private:
  // Checks before adding, so a refused text does not enter the row. Only negative results are
  // refusals; the others are folded to 0, which Add relies on when it tests r == 0.
  int Text(cJSON* row, const char* key, const std::string& text) {
    int r = engine_->ValidateGroupChar(text.c_str(), key, kEventRules, kActivityComm, nullptr);
    if (r < 0) return r;
    cJSON_AddStringToObject(row, key, text.c_str());
    return 0;
  }
  int Number(cJSON* row, const char* key, int64_t value) {
    int r = engine_->ValidateGroupLong(value, key, kEventRules, kActivityComm, nullptr);
    if (r < 0) return r;
    // cJSON keeps numbers as double, exact for whole numbers up to 2^53. Byte counts avoid that
    // limit by going through Text as decimal digits.
    cJSON_AddNumberToObject(row, key, (double)value);
    return 0;
  }
  // Hangs the array on the row before filling it, so deleting the row's list frees it even if an
  // element is refused halfway. Each element is held to the rule of the array's key.
  int Array(cJSON* row, const char* key, const int32_t* values, int count) {
    cJSON* list = cJSON_AddArrayToObject(row, key);
    for (int i = 0; i < count; ++i) {
      int r = engine_->ValidateGroupInt(values[i], key, kEventRules, kActivityComm, nullptr);
      if (r < 0) return r;
      cJSON_AddItemToArray(list, cJSON_CreateNumber(values[i]));
    }
    return 0;
  }
  // e is the start of the copy made in Add, and v.offset counts from there. A kind without a case
  // ends at the -1 below and so refuses the event.
  int Value(const unsigned char* e, const EventValue& v, cJSON* row) {
    switch (v.kind) {
      case kEventText:
        return Text(row, v.key, FieldText(reinterpret_cast<const char*>(e) + v.offset, v.size));
      case kEventInt:
        return Number(row, v.key, FieldValue<int32_t>(e, v.offset));
      case kEventElapsed:
        // With a start of 1000, a time of 1500 gives 500 and a time of 900 gives 0.
        return Number(row, v.key, IPCAPPCOMMHLLOG::ClampedElapsed(FieldValue<int64_t>(e, v.offset), start_));
      case kEventSince:
        // With a start of 1000, a time of 900 gives -100, and the key's rule decides about it.
        return Number(row, v.key, FieldValue<int64_t>(e, v.offset) - start_);
      case kEventBytes: {
        // The longest int64_t text, that of the smallest value, has 20 characters, so it fits with
        // its terminator.
        char text[24];
        snprintf(text, sizeof(text), "%" PRId64, FieldValue<int64_t>(e, v.offset));
        return Text(row, v.key, text);
      }
      case kEventAddress: {
        uint32_t a = FieldValue<uint32_t>(e, v.offset);
        // Four octets of up to three digits and three dots make 15 characters, plus the
        // terminator.
        char text[16];
        // The highest byte comes first: 0x01020304 gives the octets 1, 2, 3, 4 in that order.
        snprintf(text, sizeof(text), "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xff, (a >> 8) & 0xff, a & 0xff);
        return Text(row, v.key, text);
      }
      case kEventPorts:
      case kEventOffsets: {
        int n = v.kind == kEventPorts ? IPC_LOG_PUBLIC_PORTS : IPC_LOG_PUBLIC_PORT_OFFSETS;
        // Sized for the ports but used for the offsets too, so IPC_LOG_PUBLIC_PORT_OFFSETS must
        // not exceed IPC_LOG_PUBLIC_PORTS.
        int32_t values[IPC_LOG_PUBLIC_PORTS];
        memcpy(values, e + v.offset, (size_t)n * sizeof(int32_t));
        return Array(row, v.key, values, n);
      }
    }
    return -1;
  }

  const QZWCOMMUNICATION* engine_;
  int64_t start_;
};

// The JSON text of a built array, or "" when it cannot be printed.
std::string Printed(cJSON* item) {
  // cJSON allocates this text, so it is copied into the string and then released through
  // cJSON_free.
  char* text = cJSON_PrintUnformatted(item);
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  return out;
}

}  // namespace

// Returns -1 for unusable arguments, the first refusal if a value fails its rule, and otherwise
// the result of the send. The first send of an activity describes client, network and devices in
// full; later ones carry just version, client type, appID and activityID beside the events. The
// three text arguments may be null and then count as empty.
int IPCAPPCOMMHLLOG::ActivityEvent(const char* version, const char* clientType, const char* networkType,
                                   const IPCAppLogServiceClientInfo* client, const IPCAPPLOGSERVICEACTIVITY* activity,
                                   RecordQueue* outQueue) {
  // With eventCount 0 the event pointer may be null. A positive count needs the pointer and a
  // positive eventBytes, which is later cast to size_t.
  if (pComm == nullptr || client == nullptr || activity == nullptr ||
      (activity->eventCount > 0 && (activity->event == nullptr || activity->eventBytes <= 0))) {
    return -1;
  }
  const char* comm = kActivityComm;
  bool first = activity->firstSend != 0;
  // The setters store under this id, and CallMethodPlain gets the same id to find the values that
  // spec names.
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, version != nullptr ? version : "", "version", comm));
  result.Add(pComm->SetValueChar(id, clientType != nullptr ? clientType : "", "clientType", comm));
  result.Add(pComm->SetGroupValueChar(id, FieldText(client->appId, sizeof(client->appId)).c_str(), "appID",
                                      "clientInfo", comm));
  // The spec grows beside the setters and must name what they stored. A later send with an event
  // ends up as "version clientType clientInfo ( appID ) activityInfo ( activityID events )".
  std::string spec = "version clientType clientInfo ( appID";
  if (first) {
    result.Add(pComm->SetGroupValueChar(id, FieldText(client->systemModel, sizeof(client->systemModel)).c_str(), "model",
                                        "clientInfo", comm));
    result.Add(pComm->SetGroupValueChar(id, FieldText(client->systemVersion, sizeof(client->systemVersion)).c_str(),
                                        "systemVersion", "clientInfo", comm));
    result.Add(pComm->SetGroupValueChar(id, FieldText(client->buildNumber, sizeof(client->buildNumber)).c_str(),
                                        "buildNumber", "clientInfo", comm));
    result.Add(pComm->SetGroupValueChar(id, FieldText(client->appCategory, sizeof(client->appCategory)).c_str(),
                                        "appCategory", "clientInfo", comm));
    spec += " model systemVersion buildNumber appCategory";
  }
  spec += " ) activityInfo ( activityID";
  char activityId[24];
  // As decimal text a 64-bit id keeps all its digits.
  snprintf(activityId, sizeof(activityId), "%" PRId64, activity->activityId);
  result.Add(pComm->SetGroupValueChar(id, activityId, "activityID", "activityInfo", comm));
  // A negative count becomes 0 and a larger one is cut to IPC_LOG_MAX_DEVICES, which bounds the
  // loop over activity->devices.
  int devices = activity->deviceCount < 0 ? 0 : activity->deviceCount;
  if (devices > IPC_LOG_MAX_DEVICES) devices = IPC_LOG_MAX_DEVICES;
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
      // Stops after the first device with a refused field; the other fields of that device are
      // still checked.
      for (int i = 0; i < devices && !result.Failed(); ++i) {
        const IPCAppLogServiceDevice& d = activity->devices[i];
        cJSON* row = cJSON_CreateObject();
        // The list owns the row from here, so the one cJSON_Delete(list) below frees it on success
        // and on refusal.
        cJSON_AddItemToArray(list, row);
        struct {
          const char* key;
          std::string text;
        } const fields[] = {{"devID", FieldText(d.deviceId, sizeof(d.deviceId))},
                            {"firmwareVersion", FieldText(d.firmwareVersion, sizeof(d.firmwareVersion))},
                            {"devModel", FieldText(d.deviceModel, sizeof(d.deviceModel))}};
        for (const auto& f : fields) {
          // The rows are set as one JSON text, so each field is checked here against its own
          // "devices" rule first.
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
  if (activity->eventCount > 0 && !result.Failed()) {
    // The activity holds one event record of eventBytes bytes.
    cJSON* list = cJSON_CreateArray();
    EventRow rows(pComm, activity->startTick);
    cJSON* row = cJSON_CreateObject();
    cJSON_AddItemToArray(list, row);
    result.Add(rows.Add(activity->event, (size_t)activity->eventBytes, row));
    if (!result.Failed()) {
      result.Add(pComm->SetGroupValueChar(id, Printed(list).c_str(), "events", "activityInfo", comm));
    }
    // Also runs after a refusal, when Add may have left a half-filled row.
    cJSON_Delete(list);
    spec += " events";
  }
  spec += " )";
  // A value its rule refuses ends the upload before anything is queued,
  // with or without events.
  if (result.Failed()) return result.First();
  return pComm->CallMethodPlain(spec.c_str(), IPCAPPCOMMHLLOG_TIMEOUT_MS, outQueue, comm, id);
}
