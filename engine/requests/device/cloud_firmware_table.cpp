// The rows of the cloud's firmware and plug-in requests, the one builder
// that walks them and the one reader of their reply records.
#include "engine/requests/device/cloud_firmware_table.h"

#include <stdint.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Sends a firmware or plug-in request by filling the keys of its row, and turns a reply into a
// record by walking a field table. CloudSendFirmware draws a fresh comm id, sets the row's values
// under it and then queues the call, so that id is what ties the values to the call.
// CloudReadFields takes a comm id back and lets ReadField fetch one value at a time. The rows are
// constant, and nothing is kept here between calls.
const char kIndexStart[] = "indexStart";
const char kIndexEnd[] = "indexEnd";

// In the order of CloudFirmwareRequestId.
const CloudFirmwareRequest kCloudFirmwareRows[CLOUD_FIRMWARE_REQUEST_COUNT] = {
    {"getFwList", {"deviceId", "fwId", "hwId"}, {}, "deviceId fwId hwId"},
    {"updateFw", {"fwId", "deviceId"}, {}, "fwId deviceId"},
    {"getFwDownloadProgress", {"deviceId"}, {}, "deviceId"},
    {"getDevicePluginsNum", {"deviceId"}, {}, "deviceId"},
    {"getDeviceInstalledPlugins", {"deviceId"}, {kIndexStart, kIndexEnd}, "deviceId indexStart indexEnd"},
    {"getDeviceCanUpdatePlugins", {"deviceId"}, {kIndexStart, kIndexEnd}, "deviceId indexStart indexEnd"},
    {"getDeviceNotInstalledPlugins", {"deviceId"}, {kIndexStart, kIndexEnd}, "deviceId indexStart indexEnd"},
    {"getPlugins", {"deviceId", "category"}, {kIndexStart, kIndexEnd}, "deviceId indexStart indexEnd category"},
    {"checkPluginUpdate", {"deviceId", "pluginId", "version"}, {"property"}, "deviceId pluginId version property"},
};

// One field from the reply into its place in the record: false when the
// reply holds no such value, or a name too long for its field.
bool ReadField(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
               const CloudRecordField& f, char* at) {
  // An integer ignores f.size and copies four bytes, so the record field must be an int32_t. A
  // failed read leaves the field as it was.
  if (f.kind == CloudFieldKind::kInt) {
    int32_t v = 0;
    if (CloudGetReplyInt(engine, commId, comm, group, row, f.key, &v) != 0) return false;
    memcpy(at, &v, sizeof(v));
    return true;
  }
  std::string text;
  if (CloudGetReplyText(engine, commId, comm, group, row, f.key, &text) != 0) return false;
  // Length decides the result only here: a text too long for f.size still counts as read when it
  // is kText, while kWholeText returns CloudCopyWhole's verdict.
  if (f.kind == CloudFieldKind::kWholeText) return CloudCopyWhole(at, f.size, text);
  UtilCopyText(at, f.size, text.c_str());
  return true;
}

}  // namespace

// Indexes without a range check, so id must name a real row and not CLOUD_FIRMWARE_REQUEST_COUNT.
const CloudFirmwareRequest& CloudFirmwareRow(CloudFirmwareRequestId id) { return kCloudFirmwareRows[id]; }

int CloudSendFirmware(QZWCOMMUNICATION* engine, CloudFirmwareRequestId which, const CloudFirmwareArgs& args,
                      RecordQueue* outQueue) {
  if (engine == nullptr || (int)which < 0 || (int)which >= CLOUD_FIRMWARE_REQUEST_COUNT) return -1;
  const CloudFirmwareRequest& req = kCloudFirmwareRows[which];
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  // Stops at the first null key or failed setter. For getPlugins, args.texts[0] and args.texts[1]
  // are sent and args.texts[2] is not looked at.
  for (int i = 0; i < CLOUD_FIRMWARE_TEXTS && req.texts[i] != nullptr && !result.Failed(); ++i) {
    result.Add(engine->SetValueChar(id, args.texts[i] != nullptr ? args.texts[i] : "", req.texts[i], req.comm));
  }
  for (int i = 0; i < CLOUD_FIRMWARE_NUMBERS && req.numbers[i] != nullptr && !result.Failed(); ++i) {
    result.Add(engine->SetValueInt(id, args.numbers[i], req.numbers[i], req.comm));
  }
  if (result.Failed()) return result.First();
  return engine->CallMethodTyped(QZWCOMM_METHOD_DO, req.entries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
}

int CloudReadFields(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                    const CloudRecordField* fields, size_t count, unsigned form, void* record) {
  if (engine == nullptr || record == nullptr) return -1;
  int result = 0;
  for (size_t i = 0; i < count; ++i) {
    const CloudRecordField& f = fields[i];
    if ((f.forms & form) == 0) continue;
    bool read = ReadField(engine, commId, comm, group, row, f, static_cast<char*>(record) + f.offset);
    // A missing required field does not end the loop, so later fields still land in the record
    // although the result is -1.
    if (!read && f.required) result = -1;
  }
  return result;
}
