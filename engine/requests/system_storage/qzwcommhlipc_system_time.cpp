// The device clock: its source (NTP or manual), a manual date, the time
// zone, the NTP server and the daylight-saving rule, and their reads. The
// time update sends the source and then the date; the clock settings the
// source, the server and the date as the chosen source needs.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/requests/system_storage/system_request_table.h"
#include "engine/requests/device_request_rows.h"

namespace {

// Both directions use this one string: the specs below send under it, and the OnGet readers look
// the reply up under it. A change here therefore moves requests and reads together.
const char kSystemTimeSystem[] = "system";
using devreq::kLong;
using devreq::kShort;

// A field table gives the keys and types, and the setter's v array gives the values. The values
// carry no key of their own, so each v must list them in the order of its table, with DevNumber
// for an INT field and DevText for a TEXT one.
const DevRequestField kModeField[] = {{"timing_mode", DEV_FIELD_INT}};
const DevRequestField kDateField[] = {{"seconds_from_1970", DEV_FIELD_INT}};
const DevRequestField kZoneFields[] = {{"zone_id", DEV_FIELD_TEXT}, {"timezone", DEV_FIELD_TEXT}};
const DevRequestField kServerField[] = {{"server", DEV_FIELD_TEXT}};
// Ten integers, so a swapped pair would still compile. Index 2 is start_month and index 3 is
// start_week, and SetDSTInfo has to fill v[2] and v[3] to match.
const DevRequestField kDstFields[] = {
    {"enabled", DEV_FIELD_INT},   {"dst_savings", DEV_FIELD_INT}, {"start_month", DEV_FIELD_INT},
    {"start_week", DEV_FIELD_INT}, {"start_day", DEV_FIELD_INT},  {"start_hour", DEV_FIELD_INT},
    {"end_month", DEV_FIELD_INT},  {"end_week", DEV_FIELD_INT},   {"end_day", DEV_FIELD_INT},
    {"end_hour", DEV_FIELD_INT}};

// This spec and kZone both write the "basic" group, but each names only its own keys between the
// parentheses. The mode and the zone can thus be set by separate requests.
const DevRequestSpec kSystemTimeMode = {
    "SetTimingMode", QZWCOMM_METHOD_SET,     kSystemTimeSystem, "basic", "basic ( timing_mode )",
    kShort,          DEV_FIELDS(kModeField), DEV_REQ_CHECKED};
// A DO request with a group of its own. The same key, seconds_from_1970, is read back from
// "clock_status", not from "set_date".
const DevRequestSpec kDate = {
    "SetDate", QZWCOMM_METHOD_DO,      kSystemTimeSystem, "set_date", "set_date ( seconds_from_1970 )",
    kShort,    DEV_FIELDS(kDateField), DEV_REQ_CHECKED};
const DevRequestSpec kZone = {
    "SetTimezone", QZWCOMM_METHOD_SET,      kSystemTimeSystem, "basic", " basic ( zone_id timezone )",
    kLong,         DEV_FIELDS(kZoneFields), DEV_REQ_CHECKED};
const DevRequestSpec kServer = {"SetNtpServer", QZWCOMM_METHOD_SET,       kSystemTimeSystem, "ntp", "ntp ( server )",
                                kShort,         DEV_FIELDS(kServerField), DEV_REQ_CHECKED};
// The ten keys appear in kDstFields and again in this field string, and their values appear in
// SetDSTInfo. Adding or removing one means changing all three.
const DevRequestSpec kDst = {"SetDSTInfo",
                             QZWCOMM_METHOD_SET,
                             kSystemTimeSystem,
                             "dst_manual",
                             " dst_manual ( enabled dst_savings start_month start_week start_day start_hour "
                             "end_month end_week end_day end_hour )",
                             kLong,
                             DEV_FIELDS(kDstFields),
                             DEV_REQ_CHECKED};
// The GET specs here have no fields and no group name, just the groups wanted. This one asks for a
// single group, which is all OnGetClockStatus reads.
const DevRequestSpec kClockStatus = {"GetClockStatus", QZWCOMM_METHOD_GET, kSystemTimeSystem,
                                     nullptr,          "clock_status",     kLong,
                                     DEV_NO_FIELDS,    DEV_REQ_CHECKED};
// A recorder's camera reached through the cloud names its own device id.
const DevRequestSpec kClockInfo = {"GetClockInfo",
                                   QZWCOMM_METHOD_GET,
                                   kSystemTimeSystem,
                                   nullptr,
                                   "clock_status basic ntp",
                                   kShort,
                                   DEV_NO_FIELDS,
                                   DEV_REQ_CHECKED | DEV_REQ_ALT_DEVICE_ID};
// Fetches the same "dst_manual" group that kDst writes, so what was set can be read back through
// kDstReply.
const DevRequestSpec kDstGet = {"GetDSTInfo",      QZWCOMM_METHOD_GET,
                                kSystemTimeSystem, nullptr,
                                "dst_manual",      kShort,
                                DEV_NO_FIELDS,     DEV_REQ_CHECKED | DEV_REQ_ALT_DEVICE_ID};

// The rows draw on three groups, "basic", "clock_status" and "ntp", and kClockInfo has to request
// all three. Dropping one there would leave its rows here with nothing to read, while a reply to
// kClockStatus covers only the two clock_status rows.
const DevReplyField kClockReply[] = {
    DEV_REPLY_INT("timing_mode", "basic", QZWClockInfo_s, timingMode),
    DEV_REPLY_INT("seconds_from_1970", "clock_status", QZWClockInfo_s, secondsFrom1970),
    DEV_REPLY_TEXT("timezone", "basic", QZWClockInfo_s, timezone),
    DEV_REPLY_TEXT("zone_id", "basic", QZWClockInfo_s, zoneId),
    DEV_REPLY_TEXT("server", "ntp", QZWClockInfo_s, server),
    DEV_REPLY_TEXT("local_time", "clock_status", QZWClockInfo_s, localTime),
};

// Fixes the group and the type, so a row gives only its key and member. The offset is taken from
// QZWDstConfig_s, so the table may only be used with a record of that type.
#define DST_INT(key, field) \
  { key, "dst_manual", DEV_FIELD_INT, offsetof(QZWDstConfig_s, field), 0 }
// Eleven rows against the ten fields sent: "synced" is read from the device but has no place in
// kDstFields.
const DevReplyField kDstReply[] = {
    DST_INT("enabled", enabled),       DST_INT("dst_savings", savings), DST_INT("start_month", startMonth),
    DST_INT("start_week", startWeek),  DST_INT("start_day", startDay),  DST_INT("start_hour", startHour),
    DST_INT("end_month", endMonth),    DST_INT("end_week", endWeek),    DST_INT("end_day", endDay),
    DST_INT("end_hour", endHour),      DST_INT("synced", synced),
};
#undef DST_INT

}  // namespace

// The mode goes out as given, with no range check here.
int QZWCOMMHLIPC::SetTimingMode(int mode, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(mode)};
  return SendTableRequest(kSystemTimeMode, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetDate(int secondsFrom1970, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(secondsFrom1970)};
  return SendTableRequest(kDate, v, replyQueue, route);
}

// Both texts are required, because kZone sends them as a pair. A null in either ends the call
// before anything is built or sent, whereas an empty string passes this check.
int QZWCOMMHLIPC::SetTimezone(const char* zoneId, const char* timezone, RecordQueue* replyQueue, DeviceRoute route) {
  if (zoneId == nullptr || timezone == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevText(zoneId), DevText(timezone)};
  return SendTableRequest(kZone, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetNtpServer(const char* server, RecordQueue* replyQueue, DeviceRoute route) {
  if (server == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevText(server)};
  return SendTableRequest(kServer, v, replyQueue, route);
}

// The values follow kDstFields one for one. The record's synced member is left out, so a record
// filled by OnGetDSTInfo can be edited and passed back whatever synced holds.
int QZWCOMMHLIPC::SetDSTInfo(const QZWDstConfig_s* d, RecordQueue* replyQueue, DeviceRoute route) {
  if (d == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevNumber(d->enabled),  DevNumber(d->savings),   DevNumber(d->startMonth),
                       DevNumber(d->startWeek), DevNumber(d->startDay), DevNumber(d->startHour),
                       DevNumber(d->endMonth),  DevNumber(d->endWeek),  DevNumber(d->endDay),
                       DevNumber(d->endHour)};
  return SendTableRequest(kDst, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetClockStatus(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kClockStatus, nullptr, replyQueue, route);
}

// Brings the source, zone, server and time in one exchange; OnGetClockInfo then unpacks the reply
// by its commId.
int QZWCOMMHLIPC::GetClockInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kClockInfo, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetDSTInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kDstGet, nullptr, replyQueue, route);
}

// Reads one value straight into the caller's integer, without a reply table or a QZWClockInfo_s.
int QZWCOMMHLIPC::OnGetClockStatus(int commId, int* seconds) {
  if (seconds == nullptr) return QZWCOMMHLIPC_ERR;
  pComm->GetGroupValueInt(seconds, "seconds_from_1970", "clock_status", commId, kSystemTimeSystem);
  return 0;
}

// The table and the record type must stay paired: kClockReply holds offsets into QZWClockInfo_s,
// and DevReadReply writes through them.
int QZWCOMMHLIPC::OnGetClockInfo(int commId, QZWClockInfo_s* clock) {
  if (clock == nullptr) return QZWCOMMHLIPC_ERR;
  return DevReadReply(pComm, commId, kSystemTimeSystem, kClockReply, CountOf(kClockReply), clock);
}

int QZWCOMMHLIPC::OnGetDSTInfo(int commId, QZWDstConfig_s* dst) {
  if (dst == nullptr) return QZWCOMMHLIPC_ERR;
  return DevReadReply(pComm, commId, kSystemTimeSystem, kDstReply, CountOf(kDstReply), dst);
}
