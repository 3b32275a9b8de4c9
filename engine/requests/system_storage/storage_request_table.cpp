// The storage, record-plan, playback and channel-manager request tables.
#include "engine/requests/system_storage/storage_request_table.h"

#include <stddef.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/requests/device_request_rows.h"
#include "vms-libs/util/qzwlog.h"

// The module names stand outside the unnamed namespace, unlike the field tables below, which serve
// only the specs of this file.
const char kHarddiskModule[] = "harddisk_manage";
const char kSDModule[] = "sd_manage";
const char kRecordPlanModule[] = "record_plan";
// The module and its group have the same text, "plan_advance". They are still separate arguments
// in the specs, and the reply rows name the group.
const char kPlanAdvanceModule[] = "plan_advance";
const char kCloudStorageModule[] = "cloud_storage";
const char kPlaybackModule[] = "playback";
const char kDownloadCapabilityModule[] = "download_capability";
const char kChmModule[] = "chm";
const char kMediaModule[] = "media";

namespace {

using devreq::kGet;
using devreq::kSet;
using devreq::kDo;
using devreq::kShort;
using devreq::kLong;

// The key sits directly under the module: kFormatHarddiskSpec gives no group and uses the bare key
// as its field string.
const DevRequestField kFormatHdField[] = {{"format_hd", DEV_FIELD_TEXT}};
// Shared by the SD card format and the format status request, so a change to this key affects
// both.
const DevRequestField kDiskNameField[] = {{"disk_name", DEV_FIELD_TEXT}};
// One table for the hard disk and SD card loop switches; the module and group in each spec decide
// which storage is meant.
const DevRequestField kLoopField[] = {{"loop", DEV_FIELD_INT}};
const DevRequestField kPlanAdvanceFields[] = {{"pre_record", DEV_FIELD_INT}, {"delay_record", DEV_FIELD_INT}};
// Here "suspend" is a key inside a group also called "suspend", hence the doubled word in the
// field string of kPlaybackSuspendSpec. The order is suspend first, then id, and as both are TEXT
// a swap would not show up as a type error.
const DevRequestField kSuspendFields[] = {{"suspend", DEV_FIELD_TEXT}, {"id", DEV_FIELD_TEXT}};
// The index comes before the count, and both are integers, so values given in the wrong order
// would still be accepted as the right type.
const DevRequestField kPageFields[] = {{"index", DEV_FIELD_INT}, {"count", DEV_FIELD_INT}};
const DevRequestField kAutoRefreshField[] = {{"chm_auto_refresh", DEV_FIELD_TEXT}};
const DevRequestField kDiscoveryField[] = {{"chm_device_discovery", DEV_FIELD_TEXT}};


}  // namespace

// Formatting a hard disk sends its value without a group, while the SD card version below wraps
// disk_name in a "format_sd" group. The two specs are therefore not interchangeable by swapping
// the module alone.
const DevRequestSpec kFormatHarddiskSpec = {
    "FormatHarddisk", kDo, kHarddiskModule, nullptr, "format_hd", kLong, DEV_FIELDS(kFormatHdField), DEV_REQ_CHECKED};
const DevRequestSpec kFormatSDCardSpec = {
    "FormatSDCard", kDo, kSDModule, "format_sd", "format_sd ( disk_name )", kLong, DEV_FIELDS(kDiskNameField),
    DEV_REQ_CHECKED};
// Sent as a DO although it only asks for a status, because it has to pass the disk name. The GET
// specs in this file carry no fields.
const DevRequestSpec kFormatStatusSpec = {"GetHarddiskFormatStatus",
                                          kDo,
                                          kHarddiskModule,
                                          "get_format_status",
                                          "get_format_status ( disk_name )",
                                          kLong,
                                          DEV_FIELDS(kDiskNameField),
                                          DEV_REQ_CHECKED};
// "hd_info" is the group that kDiskRequiredRow and kDiskOptionalRow read. The loop switch lives in
// another group, "harddisk", which has its own request below.
const DevRequestSpec kHarddiskInfoSpec = {"GetHarddiskInfo", kGet,   kHarddiskModule, nullptr,
                                          "hd_info",         kShort, DEV_NO_FIELDS,   DEV_REQ_CHECKED};
const DevRequestSpec kHarddiskConfigSpec = {"GetHarddiskConfig", kGet,  kHarddiskModule, nullptr,
                                            "harddisk",          kLong, DEV_NO_FIELDS,   DEV_REQ_CHECKED};
const DevRequestSpec kSDCardInfoSpec = {"GetSDCardInfo", kGet,   kSDModule,     nullptr,
                                        "sd_info",       kShort, DEV_NO_FIELDS, DEV_REQ_CHECKED};
const DevRequestSpec kSDCardConfigSpec = {"GetSDCardConfig", kGet,           kSDModule, nullptr, "sd", kLong,
                                          DEV_NO_FIELDS,     DEV_REQ_CHECKED};
// Writes just the loop key of the "harddisk" group, the group kHarddiskConfigSpec reads.
const DevRequestSpec kHarddiskLoopSpec = {"SetHarddiskLoop",   kSet,  kHarddiskModule,        "harddisk",
                                          "harddisk ( loop )", kLong, DEV_FIELDS(kLoopField), DEV_REQ_CHECKED};
// The SD card counterpart: it writes loop in the "sd" group, which kSDCardConfigSpec reads.
const DevRequestSpec kSDCardLoopSpec = {"SetSDCardLoop",        kSet,           kSDModule, "sd", "sd ( loop )", kLong,
                                        DEV_FIELDS(kLoopField), DEV_REQ_CHECKED};
const DevRequestSpec kUploadStrategySpec = {"GetCloudStorageUploadStrategy",
                                            kGet,
                                            kCloudStorageModule,
                                            nullptr,
                                            "upload_strategy",
                                            kLong,
                                            DEV_NO_FIELDS,
                                            DEV_REQ_CHECKED};
const DevRequestSpec kPlanAdvanceGetSpec = {"GetPlanAdvance", kGet,   kPlanAdvanceModule, nullptr,
                                            "plan_advance",   kShort, DEV_NO_FIELDS,      DEV_REQ_CHECKED};
// Both times go out in one request. The key order here, in kPlanAdvanceFields and in the values
// supplied must agree, since both are plain integers.
const DevRequestSpec kPlanAdvanceSetSpec = {"SetPlanAdvance",
                                            kSet,
                                            kPlanAdvanceModule,
                                            "plan_advance",
                                            "plan_advance ( pre_record delay_record )",
                                            kShort,
                                            DEV_FIELDS(kPlanAdvanceFields),
                                            DEV_REQ_CHECKED};
const DevRequestSpec kCondenseIntervalSpec = {"GetCondenseVideoInterval",
                                              kGet,
                                              kDownloadCapabilityModule,
                                              nullptr,
                                              "condense_video",
                                              kLong,
                                              DEV_NO_FIELDS,
                                              DEV_REQ_CHECKED};
const DevRequestSpec kPlaybackSuspendSpec = {
    "PlaybackSuspend", kDo, kPlaybackModule, "suspend", "suspend ( suspend id )", kShort, DEV_FIELDS(kSuspendFields),
    DEV_REQ_CHECKED};
const DevRequestSpec kScaleCapabilitySpec = {"GetPlaybackScaleCapability", kGet,   kPlaybackModule, nullptr,
                                             "scale_capability",           kShort, DEV_NO_FIELDS,   DEV_REQ_CHECKED};
const DevRequestSpec kChmAddedDevSpec = {"GetAddedDevices", kGet,   kChmModule,    nullptr,
                                         "added_dev",       kShort, DEV_NO_FIELDS, DEV_REQ_CHECKED};
// Asks for "chn_info" with no way to limit it. kChmPageSpec below takes an index and a count for
// fetching the channels in parts.
const DevRequestSpec kChmChnInfoSpec = {"GetChmChnInfo", kGet,   kChmModule,    nullptr,
                                        "chn_info",      kShort, DEV_NO_FIELDS, DEV_REQ_CHECKED};
// Uses DO rather than GET because the page position has to travel with the request.
const DevRequestSpec kChmPageSpec = {"GetChnInfoByPage",
                                     kDo,
                                     kChmModule,
                                     "get_chn_info_by_page",
                                     "get_chn_info_by_page ( index count )",
                                     kShort,
                                     DEV_FIELDS(kPageFields),
                                     DEV_REQ_CHECKED};
// The group is the text "null", not a null pointer: it is sent as a name and repeated in the field
// string. Replacing it with nullptr would change the request.
const DevRequestSpec kChmAutoRefreshSpec = {
    "ChmAutoRefresh", kDo, kChmModule, "null", "null ( chm_auto_refresh )", kLong, DEV_FIELDS(kAutoRefreshField),
    DEV_REQ_CHECKED};
// Module, method and group equal those of kChmAutoRefreshSpec, so only the key inside the group
// tells the two requests apart.
const DevRequestSpec kChmDiscoverySpec = {
    "ChmDeviceDiscovery", kDo, kChmModule, "null", "null ( chm_device_discovery )", kLong, DEV_FIELDS(kDiscoveryField),
    DEV_REQ_CHECKED};

// The disk values are split over two tables so that a reader can judge a missing value here
// differently from one in kDiskOptionalRow. Both tables fill the same HarddiskInfoEntry and share
// no member, so reading one does not overwrite the other.
const DevReplyField kDiskRequiredRow[] = {
    DEV_REPLY("disk_name", "hd_info", DEV_FIELD_TEXT, HarddiskInfoEntry, diskName),
    DEV_REPLY("rw_attr", "hd_info", DEV_FIELD_INT, HarddiskInfoEntry, rwAttr),
    DEV_REPLY("status", "hd_info", DEV_FIELD_INT, HarddiskInfoEntry, status),
    DEV_REPLY("free_space", "hd_info", DEV_FIELD_TEXT, HarddiskInfoEntry, freeSpace),
    DEV_REPLY("total_space", "hd_info", DEV_FIELD_TEXT, HarddiskInfoEntry, totalSpace)};
// Taken from the array itself, so adding a row updates the count. The cast turns the size_t
// quotient into the int used for row counts; here it is 5.
const int kDiskRequiredCount = static_cast<int>(sizeof(kDiskRequiredRow) / sizeof(kDiskRequiredRow[0]));
// The three duration and start time values use LONG, the states use INT. A type here has to match
// its HarddiskInfoEntry member, because the row stores through an offset and the compiler cannot
// check the width.
const DevReplyField kDiskOptionalRow[] = {
    DEV_REPLY("detect_status", "hd_info", DEV_FIELD_INT, HarddiskInfoEntry, detectStatus),
    DEV_REPLY("type", "hd_info", DEV_FIELD_INT, HarddiskInfoEntry, type),
    DEV_REPLY("record_duration", "hd_info", DEV_FIELD_LONG, HarddiskInfoEntry, recordDuration),
    DEV_REPLY("record_free_duration", "hd_info", DEV_FIELD_LONG, HarddiskInfoEntry, recordFreeDuration),
    DEV_REPLY("record_start_time", "hd_info", DEV_FIELD_LONG, HarddiskInfoEntry, recordStartTime),
    DEV_REPLY("loop_record_status", "hd_info", DEV_FIELD_INT, HarddiskInfoEntry, loopRecordStatus),
    DEV_REPLY("write_protect", "hd_info", DEV_FIELD_INT, HarddiskInfoEntry, writeProtect)};
const int kDiskOptionalCount = static_cast<int>(sizeof(kDiskOptionalRow) / sizeof(kDiskOptionalRow[0]));
// The same five keys as kDiskRequiredRow, taken from "sd_info" and stored in the same
// HarddiskInfoEntry. No row here touches the members of kDiskOptionalRow, so after an SD card read
// they hold whatever the caller put there.
const DevReplyField kSDRow[] = {DEV_REPLY("disk_name", "sd_info", DEV_FIELD_TEXT, HarddiskInfoEntry, diskName),
                                DEV_REPLY("rw_attr", "sd_info", DEV_FIELD_INT, HarddiskInfoEntry, rwAttr),
                                DEV_REPLY("free_space", "sd_info", DEV_FIELD_TEXT, HarddiskInfoEntry, freeSpace),
                                DEV_REPLY("total_space", "sd_info", DEV_FIELD_TEXT, HarddiskInfoEntry, totalSpace),
                                DEV_REPLY("status", "sd_info", DEV_FIELD_INT, HarddiskInfoEntry, status)};
const int kSDRowCount = static_cast<int>(sizeof(kSDRow) / sizeof(kSDRow[0]));
// The scale value is read as text, so a caller needing a number has to convert it; change_pts is
// an integer.
const DevReplyField kScaleRow[] = {
    DEV_REPLY("value", "scale_capability", DEV_FIELD_TEXT, QZWScaleCapability_s, value),
    DEV_REPLY("change_pts", "scale_capability", DEV_FIELD_INT, QZWScaleCapability_s, changePts)};
const int kScaleRowCount = static_cast<int>(sizeof(kScaleRow) / sizeof(kScaleRow[0]));
const DevReplyField kPlanAdvanceRow[] = {
    DEV_REPLY("pre_record", "plan_advance", DEV_FIELD_INT, PlanAdvanceConfig, preRecord),
    DEV_REPLY("delay_record", "plan_advance", DEV_FIELD_INT, PlanAdvanceConfig, delayRecord)};
// This count is a named constant that the compiler must already know, not one computed from the
// array as for the other tables. Adding a third row without raising kPlanAdvanceRowCount stops the
// build here instead of leaving the row unread.
static_assert(sizeof(kPlanAdvanceRow) / sizeof(kPlanAdvanceRow[0]) == kPlanAdvanceRowCount, "one count");

// The ip, port and passwd_strength values are INT here but TEXT in kChmAddedListRow. Rows must not
// be copied between the two tables without changing the type, group and record.
const DevReplyField kChmAddedDevRow[] = {
    DEV_REPLY("id", "added_dev", DEV_FIELD_INT, QZWChmAddedDev_s, id),
    DEV_REPLY("ip", "added_dev", DEV_FIELD_INT, QZWChmAddedDev_s, ip),
    DEV_REPLY("port", "added_dev", DEV_FIELD_INT, QZWChmAddedDev_s, port),
    DEV_REPLY("mac", "added_dev", DEV_FIELD_LONG, QZWChmAddedDev_s, mac),
    DEV_REPLY("online", "added_dev", DEV_FIELD_INT, QZWChmAddedDev_s, online),
    DEV_REPLY("vender", "added_dev", DEV_FIELD_INT, QZWChmAddedDev_s, vender),
    DEV_REPLY("passwd_strength", "added_dev", DEV_FIELD_INT, QZWChmAddedDev_s, passwdStrength),
    DEV_REPLY("connect_prot", "added_dev", DEV_FIELD_TEXT, QZWChmAddedDev_s, connectProt),
    DEV_REPLY("manufacturers", "added_dev", DEV_FIELD_TEXT, QZWChmAddedDev_s, manufacturers),
    DEV_REPLY("name", "added_dev", DEV_FIELD_TEXT, QZWChmAddedDev_s, name),
    DEV_REPLY("preview_policy", "added_dev", DEV_FIELD_TEXT, QZWChmAddedDev_s, previewPolicy)};
const int kChmAddedDevRowCount = static_cast<int>(sizeof(kChmAddedDevRow) / sizeof(kChmAddedDevRow[0]));

// "id" is read apart: a row without one takes it from its row name.
const DevReplyField kChmChnInfoRow[] = {
    DEV_REPLY("capability", "chn_info", DEV_FIELD_TEXT, QZWChmChnInfo_s, capability),
    DEV_REPLY("ip", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, ip),
    DEV_REPLY("fps", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, fps),
    DEV_REPLY("port", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, port),
    DEV_REPLY("vender", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, vender),
    DEV_REPLY("online", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, online),
    DEV_REPLY("record", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, record),
    DEV_REPLY("stream", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, stream),
    DEV_REPLY("motion_det", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, motionDet),
    DEV_REPLY("resolution", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, resolution),
    DEV_REPLY("passwd_strength", "chn_info", DEV_FIELD_INT, QZWChmChnInfo_s, passwdStrength),
    DEV_REPLY("mac", "chn_info", DEV_FIELD_LONG, QZWChmChnInfo_s, mac),
    DEV_REPLY("preview_policy", "chn_info", DEV_FIELD_TEXT, QZWChmChnInfo_s, previewPolicy),
    DEV_REPLY("connect_prot", "chn_info", DEV_FIELD_TEXT, QZWChmChnInfo_s, connectProt),
    DEV_REPLY("manufacturers", "chn_info", DEV_FIELD_TEXT, QZWChmChnInfo_s, manufacturers),
    DEV_REPLY("name", "chn_info", DEV_FIELD_TEXT, QZWChmChnInfo_s, name),
    DEV_REPLY("rate", "chn_info", DEV_FIELD_TEXT, QZWChmChnInfo_s, rate)};
// Seventeen rows, without the id that is read apart. A reader that runs only this table has not
// set the id yet.
const int kChmChnInfoRowCount = static_cast<int>(sizeof(kChmChnInfoRow) / sizeof(kChmChnInfoRow[0]));

// Twenty rows for an entry of "added_list". Here capability is an INT, while the same key in
// "chn_info" is TEXT, and ip, port and passwd_strength are TEXT. The mac stays LONG, as in the
// other channel-manager tables.
const DevReplyField kChmAddedListRow[] = {
    DEV_REPLY("id", "added_list", DEV_FIELD_INT, QZWChmAddedEntry_s, id),
    DEV_REPLY("auth_result", "added_list", DEV_FIELD_INT, QZWChmAddedEntry_s, authResult),
    DEV_REPLY("conn_status", "added_list", DEV_FIELD_INT, QZWChmAddedEntry_s, connStatus),
    DEV_REPLY("capability", "added_list", DEV_FIELD_INT, QZWChmAddedEntry_s, capability),
    DEV_REPLY("vender", "added_list", DEV_FIELD_INT, QZWChmAddedEntry_s, vender),
    DEV_REPLY("ifidx", "added_list", DEV_FIELD_INT, QZWChmAddedEntry_s, ifidx),
    DEV_REPLY("online", "added_list", DEV_FIELD_INT, QZWChmAddedEntry_s, online),
    DEV_REPLY("add_by_url", "added_list", DEV_FIELD_INT, QZWChmAddedEntry_s, addByUrl),
    DEV_REPLY("name", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, name),
    DEV_REPLY("alias", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, alias),
    DEV_REPLY("username", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, username),
    DEV_REPLY("ciphertext", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, ciphertext),
    DEV_REPLY("ip", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, ip),
    DEV_REPLY("passwd_strength", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, passwdStrength),
    DEV_REPLY("rtsp_prot", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, rtspProt),
    DEV_REPLY("manufacturers", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, manufacturers),
    DEV_REPLY("port", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, port),
    DEV_REPLY("uuid", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, uuid),
    DEV_REPLY("mac", "added_list", DEV_FIELD_LONG, QZWChmAddedEntry_s, mac),
    DEV_REPLY("connect_prot", "added_list", DEV_FIELD_TEXT, QZWChmAddedEntry_s, connectProt)};
const int kChmAddedListRowCount = static_cast<int>(sizeof(kChmAddedListRow) / sizeof(kChmAddedListRow[0]));

// A probe entry has no "id" row, unlike "added_dev" and "added_list". Code that must tell these
// entries apart has to use other values, such as uuid or ip and port.
const DevReplyField kChmProbeListRow[] = {
    DEV_REPLY("vender", "probe_list", DEV_FIELD_INT, QZWChmProbeEntry_s, vender),
    DEV_REPLY("ifidx", "probe_list", DEV_FIELD_INT, QZWChmProbeEntry_s, ifidx),
    DEV_REPLY("new_device", "probe_list", DEV_FIELD_INT, QZWChmProbeEntry_s, newDevice),
    DEV_REPLY("factory_default", "probe_list", DEV_FIELD_INT, QZWChmProbeEntry_s, factoryDefault),
    DEV_REPLY("status", "probe_list", DEV_FIELD_INT, QZWChmProbeEntry_s, status),
    DEV_REPLY("port", "probe_list", DEV_FIELD_TEXT, QZWChmProbeEntry_s, port),
    DEV_REPLY("ip", "probe_list", DEV_FIELD_TEXT, QZWChmProbeEntry_s, ip),
    DEV_REPLY("uuid", "probe_list", DEV_FIELD_TEXT, QZWChmProbeEntry_s, uuid),
    DEV_REPLY("name", "probe_list", DEV_FIELD_TEXT, QZWChmProbeEntry_s, name),
    DEV_REPLY("connect_prot", "probe_list", DEV_FIELD_TEXT, QZWChmProbeEntry_s, connectProt),
    DEV_REPLY("mac", "probe_list", DEV_FIELD_LONG, QZWChmProbeEntry_s, mac)};
const int kChmProbeListRowCount = static_cast<int>(sizeof(kChmProbeListRow) / sizeof(kChmProbeListRow[0]));

// Gives a row count that can serve directly as a loop bound over a caller's array of that
// capacity. The capacity must not be negative, since it is returned as it stands when the device
// reports more.
int StorageRowCount(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* key, const char* group,
                    int capacity) {
  // Without an engine there is no reply to count, so the result is 0, the same as for an empty
  // list.
  int n = engine != nullptr ? engine->GetGroupValueCount(key, group, commId, comm) : 0;
  // A negative count, such as an error code, becomes 0; callers cannot tell a failed lookup from
  // an empty list.
  if (n < 0) n = 0;
  // With a capacity of 32, a reply of 40 rows gives 32 and the last 8 are left out without notice;
  // a reply of 5 gives 5.
  return n > capacity ? capacity : n;
}

// Writes the values as array elements 0 to count - 1 on the request page of commId. The engine is
// used without a null check, unlike in StorageRowCount, and the module comes last here but first
// there.
int StorageSetList(QZWCOMMUNICATION* engine, int commId, const int* values, int count, const char* key,
                   const char* group, const char* module) {
  // An empty list makes no call and returns 0, which StorageSendDo accepts as success.
  int result = 0;
  // Stops at the first refusal, so its code is what comes back. If element 1 of 3 is refused,
  // element 0 is already on the page and element 2 is never tried; the page is then incomplete and
  // should not be sent.
  for (int i = 0; i < count && result >= 0; ++i) {
    result = engine->SetGroupArrayValueInt(commId, values[i], -1, i, key, group, module);
  }
  return result;
}

// Last step of a DO request whose values were written by hand, for example with StorageSetList.
// The caller passes the outcome of those writes as result, and the page is either sent or dropped
// here, so the caller does not have to clean up after a refused value.
int StorageSendDo(QZWCOMMHLIPC* ipc, const char* name, int result, const char* module, const char* fieldSpec,
                  int timeout, int commId, RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId,
                  int altId) {
  // Only a negative result blocks the send. Zero and positive codes go on, and the value returned
  // is then that of SendDeviceRequest, not this one.
  if (result < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request %s: a value was refused (%d)\n", name, result);
    // The page must be removed here because SendDeviceRequest is not reached on this path. The
    // caller must not go on filling or sending this commId afterwards.
    ipc->GetComm()->requestPage.RemoveComm(commId);
    // The original refusal code is returned unchanged, and outPassthroughId has not been written.
    return result;
  }
  // The argument order differs from this function's own: fieldSpec and timeout come before the
  // module. Both texts have the same type, so swapping them would compile and send the wrong
  // request.
  return ipc->SendDeviceRequest(QZWCOMM_METHOD_DO, fieldSpec, timeout, module, replyQueue, commId, route,
                                DevSendOptions().Passthrough(outPassthroughId).AltDeviceId(altId));
}
