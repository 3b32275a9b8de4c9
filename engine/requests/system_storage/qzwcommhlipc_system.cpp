// The device as a whole: reboot, factory reset, the reset of one
// configuration area, its name and first-setup flag, the timed reboot, the
// lock-out after failed logins and the binding to a management platform.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/requests/system_storage/system_request_table.h"
#include "engine/requests/device_request_rows.h"

namespace {

// The module most requests here address. The timed reboot, the login lock-out and the platform
// binding live in modules of their own.
const char kSystemSystem[] = "system";
using devreq::kLong;
using devreq::kShort;

// Each method below lists its values in the order of its field table and with the matching kind,
// DevText for a text and DevNumber for an int. Keep table and method in step when a field is added
// or moved.
const DevRequestField kRebootField[] = {{"reboot", DEV_FIELD_TEXT}};
const DevRequestField kResetField[] = {{"reset", DEV_FIELD_TEXT}};
const DevRequestField kRecoveryField[] = {{"config_name", DEV_FIELD_TEXT}};
const DevRequestField kAliasField[] = {{"dev_alias", DEV_FIELD_TEXT}};
const DevRequestField kSystemNameField[] = {{"dev_name", DEV_FIELD_TEXT}};
const DevRequestField kQuicksetField[] = {{"quickset_done", DEV_FIELD_INT}};
const DevRequestField kRebootPlanFields[] = {
    {"enabled", DEV_FIELD_INT}, {"day", DEV_FIELD_INT}, {"time", DEV_FIELD_TEXT}};
const DevRequestField kLockFields[] = {{"enabled", DEV_FIELD_INT}, {"max_num_err", DEV_FIELD_INT}};
const DevRequestField kPlatformFields[] = {{"enable", DEV_FIELD_INT},
                                           {"server", DEV_FIELD_TEXT},
                                           {"port", DEV_FIELD_INT},
                                           {"mfrs_id", DEV_FIELD_TEXT},
                                           {"comment", DEV_FIELD_TEXT}};

// The section is literally called "null": the request needs a section and a field although it has
// no setting to carry. Reboot sends the same word as the field's value.
const DevRequestSpec kReboot = {"Reboot", QZWCOMM_METHOD_DO,        kSystemSystem,  "null", "null ( reboot )",
                                kLong,    DEV_FIELDS(kRebootField), DEV_REQ_CHECKED};
const DevRequestSpec kReset = {"Reset", QZWCOMM_METHOD_DO,       kSystemSystem,  "null", "null ( reset )",
                               kLong,   DEV_FIELDS(kResetField), DEV_REQ_CHECKED};
const DevRequestSpec kRecovery = {
    "RecoverConfig", QZWCOMM_METHOD_DO,          kSystemSystem,  "config_recovery", "config_recovery ( config_name )",
    kShort,          DEV_FIELDS(kRecoveryField), DEV_REQ_CHECKED};
// This spec and kName share the label "SetDeviceAlias" because one method chooses between them.
// They differ in section and field: dev_alias in sys here, dev_name in basic there.
const DevRequestSpec kAlias = {"SetDeviceAlias", QZWCOMM_METHOD_SET,      kSystemSystem,  "sys", "sys",
                               kShort,           DEV_FIELDS(kAliasField), DEV_REQ_CHECKED};
const DevRequestSpec kName = {"SetDeviceAlias", QZWCOMM_METHOD_SET,           kSystemSystem,  "basic", "basic",
                              kShort,           DEV_FIELDS(kSystemNameField), DEV_REQ_CHECKED};
const DevRequestSpec kQuickset = {
    "SetQuicksetDone",          QZWCOMM_METHOD_SET, kSystemSystem, "sys", "sys ( quickset_done )", kLong,
    DEV_FIELDS(kQuicksetField), DEV_REQ_CHECKED};
// The read specs of this file carry no section and no fields; what they ask for stands in the
// field list alone, here the whole sys section that OnGetSystemSys takes apart.
const DevRequestSpec kSysRead = {"GetSysSection", QZWCOMM_METHOD_GET, kSystemSystem,  nullptr, "sys",
                                 kLong,           DEV_NO_FIELDS,      DEV_REQ_CHECKED};
const DevRequestSpec kRebootPlanSet = {"SetTimingReboot",
                                       QZWCOMM_METHOD_SET,
                                       "timing_reboot",
                                       "reboot",
                                       "reboot ( enabled day time )",
                                       kLong,
                                       DEV_FIELDS(kRebootPlanFields),
                                       DEV_REQ_CHECKED};
const DevRequestSpec kRebootPlanGet = {"GetTimingReboot", QZWCOMM_METHOD_GET, "timing_reboot", nullptr, "reboot", kLong,
                                       DEV_NO_FIELDS,     DEV_REQ_CHECKED};
const DevRequestSpec kLockSet = {"SetUnusualDetection",
                                 QZWCOMM_METHOD_SET,
                                 "unusual_detection",
                                 "login_error",
                                 "login_error ( enabled max_num_err )",
                                 kShort,
                                 DEV_FIELDS(kLockFields),
                                 DEV_REQ_CHECKED};
const DevRequestSpec kLockGet = {
    "GetUnusualDetection", QZWCOMM_METHOD_GET, "unusual_detection", nullptr, "login_error", kShort,
    DEV_NO_FIELDS,         DEV_REQ_CHECKED};

// Any non-zero qums picks qums_config, yet the section is qums_info in both modules. A reply has
// to be parsed with the same choice the request was sent with, or it is looked up under the other
// module.
const char* PlatformModule(int qums) { return qums != 0 ? "qums_config" : "cloud_config"; }

// Each row ties a reply key and its section to a member of one record type, so a table may be
// passed to DevReadReply only with a record of that type.
const DevReplyField kRebootPlanReply[] = {
    DEV_REPLY_INT("enabled", "reboot", QZWTimingReboot_s, enabled),
    DEV_REPLY_INT("day", "reboot", QZWTimingReboot_s, day),
    DEV_REPLY_TEXT("time", "reboot", QZWTimingReboot_s, time),
};
const DevReplyField kLockReply[] = {
    DEV_REPLY_INT("enabled", "login_error", QZWLoginLock_s, enabled),
    DEV_REPLY_INT("max_num_err", "login_error", QZWLoginLock_s, maxErrors),
};
// "enable" is left out on purpose of this table: OnGetPlatformBound reads it separately to check
// its value before storing it.
const DevReplyField kPlatformReply[] = {
    DEV_REPLY_TEXT("server", "qums_info", QZWPlatformBind_s, server),
    DEV_REPLY_INT("port", "qums_info", QZWPlatformBind_s, port),
    DEV_REPLY_TEXT("mfrs_id", "qums_info", QZWPlatformBind_s, mfrsId),
    DEV_REPLY_TEXT("comment", "qums_info", QZWPlatformBind_s, comment),
};
// The alias is missing here because OnGetSystemSys reads it in every case, and these three just
// when all fields are wanted.
const DevReplyField kSysAll[] = {
    DEV_REPLY_INT("is_factory", "sys", QZWDeviceSys_s, isFactory),
    DEV_REPLY_INT("quickset_done", "sys", QZWDeviceSys_s, quicksetDone),
    DEV_REPLY_TEXT("hostname", "sys", QZWDeviceSys_s, hostname),
};

}  // namespace

int QZWCOMMHLIPC::Reboot(RecordQueue* replyQueue, DeviceRoute route) {
  // The value is the four-letter word, not a null pointer.
  DevFieldValue v[] = {DevText("null")};
  return SendTableRequest(kReboot, v, replyQueue, route);
}

int QZWCOMMHLIPC::Reset(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevText("null")};
  return SendTableRequest(kReset, v, replyQueue, route);
}

// Areas count from 1, so 3 gives kAreas[2], "ROI". Every number outside 1 to 7, including 0 and
// negatives, gives "image". The names are static strings that the caller must not free.
const char* QZWCOMMHLIPC::RecoveryConfigName(int area) {
  static const char* const kAreas[] = {"OSD", "video", "ROI", "upnpc", "firewall", "privacy_mask", "audio_config"};
  // The upper bound is written out, so it has to grow together with the table.
  return area >= 1 && area <= 7 ? kAreas[area - 1] : "image";
}

// No area is refused: a number without a name of its own resets the "image" configuration through
// the fallback in RecoveryConfigName.
int QZWCOMMHLIPC::RecoverConfig(int area, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevText(RecoveryConfigName(area))};
  return SendTableRequest(kRecovery, v, replyQueue, route);
}

// Kind 0 writes the alias in the sys section, kind 1 the name in the basic section. GetSysSection
// and OnGetSystemSys read back the alias, not the name.
int QZWCOMMHLIPC::SetDeviceAlias(int kind, const char* name, RecordQueue* replyQueue, DeviceRoute route) {
  // A kind the device does not know sends nothing: a refusal, not an id.
  if (name == nullptr || (kind != 0 && kind != 1)) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevText(name)};
  return SendTableRequest(kind == 0 ? kAlias : kName, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetQuicksetDone(int done, RecordQueue* replyQueue, DeviceRoute route) {
  // The number goes out as given; it is not reduced to 0 or 1 as SetPlatformBound does with its
  // switch.
  DevFieldValue v[] = {DevNumber(done)};
  return SendTableRequest(kQuickset, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetSysSection(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kSysRead, nullptr, replyQueue, route);
}

// Reads the alias alone when allFields is 0; the other members of the record then stay as the
// caller set them.
int QZWCOMMHLIPC::OnGetSystemSys(int commId, QZWDeviceSys_s* record, int allFields) {
  if (record == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int r = DevReadText(pComm, commId, kSystemSystem, "dev_alias", "sys", -1, record->alias, sizeof(record->alias));
  if (allFields == 0) return r;
  // The table is read even if the alias failed, so one missing value does not hide the rest. The
  // results are merged bit by bit: 0 means both reads returned 0, and a non-zero result does not
  // tell which one failed.
  return r | DevReadReply(pComm, commId, kSystemSystem, kSysAll, CountOf(kSysAll), record);
}

int QZWCOMMHLIPC::SetTimingReboot(const QZWTimingReboot_s* plan, RecordQueue* replyQueue, DeviceRoute route) {
  if (plan == nullptr) return QZWCOMMHLIPC_ERR;
  char time[QZW_REBOOT_TIME_SIZE];
  // The copy takes QZW_REBOOT_TIME_SIZE bytes whatever the text's length, so plan->time must be at
  // least that large.
  memcpy(time, plan->time, sizeof(time));
  // The caller's array may be full and lack a terminator. Ending the local copy bounds the text
  // and leaves the plan unchanged; a text filling the whole array loses its last character.
  time[sizeof(time) - 1] = '\0';
  DevFieldValue v[] = {DevNumber(plan->enabled), DevNumber(plan->day), DevText(time)};
  return SendTableRequest(kRebootPlanSet, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetTimingReboot(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kRebootPlanGet, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetTimingReboot(int commId, QZWTimingReboot_s* plan) {
  if (plan == nullptr) return QZWCOMMHLIPC_ERR;
  return DevReadReply(pComm, commId, "timing_reboot", kRebootPlanReply, CountOf(kRebootPlanReply), plan);
}

int QZWCOMMHLIPC::SetUnusualDetection(const QZWLoginLock_s* lock, RecordQueue* replyQueue, DeviceRoute route) {
  if (lock == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevNumber(lock->enabled), DevNumber(lock->maxErrors)};
  return SendTableRequest(kLockSet, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetUnusualDetection(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kLockGet, nullptr, replyQueue, route);
}

// Returns 0 for any non-null record, whatever the read reports. Preset the record to notice values
// the reply did not bring, unlike OnGetTimingReboot, which passes the read's result on.
int QZWCOMMHLIPC::OnGetUnusualDetection(int commId, QZWLoginLock_s* lock) {
  if (lock == nullptr) return QZWCOMMHLIPC_ERR;
  DevReadReply(pComm, commId, "unusual_detection", kLockReply, CountOf(kLockReply), lock);
  return 0;
}

int QZWCOMMHLIPC::SetPlatformBound(const QZWPlatformBind_s* bind, int qums, RecordQueue* replyQueue,
                                   DeviceRoute route) {
  if (bind == nullptr) return QZWCOMMHLIPC_ERR;
  // The texts are bounded copies: the record comes from the caller.
  QZWPlatformBind_s b;
  // The whole record is copied so that the three terminators below are written into the copy and
  // not into the caller's const record.
  memcpy(&b, bind, sizeof(b));
  b.server[sizeof(b.server) - 1] = '\0';
  b.mfrsId[sizeof(b.mfrsId) - 1] = '\0';
  b.comment[sizeof(b.comment) - 1] = '\0';
  // The spec is built on each call, not kept as a constant like the others, because its module
  // depends on qums.
  const DevRequestSpec spec = {"SetPlatformBound",
                               QZWCOMM_METHOD_SET,
                               PlatformModule(qums),
                               "qums_info",
                               "qums_info ( enable server port mfrs_id comment ) ",
                               kShort,
                               DEV_FIELDS(kPlatformFields),
                               DEV_REQ_CHECKED};
  // Any non-zero switch is sent as 1, so 5 goes out as 1. The texts point into b, which stays in
  // scope until the send has returned.
  DevFieldValue v[] = {DevNumber(b.enable != 0 ? 1 : 0), DevText(b.server), DevNumber(b.port), DevText(b.mfrsId),
                       DevText(b.comment)};
  return SendTableRequest(spec, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetPlatformBound(int qums, RecordQueue* replyQueue, DeviceRoute route) {
  const DevRequestSpec spec = {
      "GetPlatformBound", QZWCOMM_METHOD_GET, PlatformModule(qums), nullptr, "qums_info", kShort,
      DEV_NO_FIELDS,      DEV_REQ_CHECKED};
  return SendTableRequest(spec, nullptr, replyQueue, route);
}

// Reads the switch first and on its own, then the four other values through the table. Both parts
// run even if the first fails, and their results are merged into one.
int QZWCOMMHLIPC::OnGetPlatformBound(int commId, QZWPlatformBind_s* bind, int qums) {
  if (bind == nullptr) return QZWCOMMHLIPC_ERR;
  const char* module = PlatformModule(qums);
  // The value is read into a 32-bit local because the record keeps the switch in a single byte.
  // Starting at -1 keeps a value that was never written from passing as 0, switched off.
  int32_t enable = -1;
  int r = pComm->GetGroupValueInt(&enable, "enable", "qums_info", commId, module);
  // Only a switch value is taken; anything else keeps what the caller set.
  if (r == 0 && (enable == 0 || enable == 1)) bind->enable = (uint8_t)enable;
  return r | DevReadReply(pComm, commId, module, kPlatformReply, CountOf(kPlatformReply), bind);
}
