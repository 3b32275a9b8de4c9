// Firmware and plug-in requests of the cloud request class: the newest
// firmware offered for a bound device, an update through the cloud and its
// download progress, the device's plug-in counts and lists, the plug-in
// catalogue and a plug-in's update check. Each builder hands its values to
// its row of cloud_firmware_table.h; each parser walks its record's field
// table with the family's one reader.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stddef.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/device/cloud_firmware_table.h"

namespace {

const char kFwList[] = "fwList";
const char kPluginList[] = "list";

#define QZW_FW_FIELD(name, kind, required) CLOUD_RECORD_FIELD(QZWFwInfo_s, name, kind, 1u, required)

// In the order the entry is read; the address and the location are optional.
const CloudRecordField kFwFields[] = {
    QZW_FW_FIELD(fwType, CloudFieldKind::kInt, true),
    QZW_FW_FIELD(fwVer, CloudFieldKind::kWholeText, true),
    QZW_FW_FIELD(fwReleaseDate, CloudFieldKind::kWholeText, true),
    QZW_FW_FIELD(fwId, CloudFieldKind::kWholeText, true),
    QZW_FW_FIELD(fwReleaseLog, CloudFieldKind::kText, true),
    QZW_FW_FIELD(fwReleaseLogUrl, CloudFieldKind::kWholeText, false),
    QZW_FW_FIELD(fwLocation, CloudFieldKind::kInt, false),
    QZW_FW_FIELD(spec, CloudFieldKind::kWholeText, true),
};
#undef QZW_FW_FIELD

#define QZW_COUNT_FIELD(name) CLOUD_RECORD_FIELD(QZWPluginCounts_s, name, CloudFieldKind::kInt, 1u, false)

const CloudRecordField kCountFields[] = {
    QZW_COUNT_FIELD(installedNum), QZW_COUNT_FIELD(canUpdateNum), QZW_COUNT_FIELD(notInstalledNum),
    QZW_COUNT_FIELD(goodNum),      QZW_COUNT_FIELD(excellentNum),
};
#undef QZW_COUNT_FIELD

// The reader forms of a plug-in entry: the installed list adds the
// plug-in's state, the catalogue its two pictures.
enum : unsigned { kInstalled = 1u, kNotInstalled = 2u, kCatalogue = 4u, kEveryList = 7u };

#define QZW_PLUGIN_FIELD(name, kind, forms) CLOUD_RECORD_FIELD(QZWPluginInfo_s, name, kind, forms, false)

const CloudRecordField kPluginFields[] = {
    QZW_PLUGIN_FIELD(pluginId, CloudFieldKind::kWholeText, kEveryList),
    QZW_PLUGIN_FIELD(name, CloudFieldKind::kText, kEveryList),
    QZW_PLUGIN_FIELD(version, CloudFieldKind::kWholeText, kEveryList),
    QZW_PLUGIN_FIELD(size, CloudFieldKind::kText, kEveryList),
    QZW_PLUGIN_FIELD(author, CloudFieldKind::kText, kEveryList),
    QZW_PLUGIN_FIELD(tag, CloudFieldKind::kText, kEveryList),
    QZW_PLUGIN_FIELD(updateLog, CloudFieldKind::kText, kEveryList),
    QZW_PLUGIN_FIELD(webZipForAppUrl, CloudFieldKind::kWholeText, kEveryList),
    QZW_PLUGIN_FIELD(descForAppUrl, CloudFieldKind::kWholeText, kEveryList),
    QZW_PLUGIN_FIELD(icoForAppUrl, CloudFieldKind::kWholeText, kEveryList),
    QZW_PLUGIN_FIELD(releaseTime, CloudFieldKind::kWholeText, kEveryList),
    QZW_PLUGIN_FIELD(components, CloudFieldKind::kText, kEveryList),
    QZW_PLUGIN_FIELD(property, CloudFieldKind::kInt, kInstalled),
    QZW_PLUGIN_FIELD(canUpdate, CloudFieldKind::kInt, kInstalled),
    QZW_PLUGIN_FIELD(goodIcoUrl, CloudFieldKind::kWholeText, kCatalogue),
    QZW_PLUGIN_FIELD(excellentImgUrl, CloudFieldKind::kWholeText, kCatalogue),
};
#undef QZW_PLUGIN_FIELD

// Each plug-in list kind: its request row (for the comm) and its reader form.
struct PluginListForm {
  CloudFirmwareRequestId row;
  unsigned form;
};
const PluginListForm kPluginForms[QZW_PLUGIN_LIST_KINDS] = {
    {CLOUD_PLUGINS_INSTALLED, kInstalled},
    {CLOUD_PLUGINS_CAN_UPDATE, kNotInstalled},
    {CLOUD_PLUGINS_NOT_INSTALLED, kNotInstalled},
    {CLOUD_PLUGINS_CATALOGUE, kCatalogue},
};

int SendFirmwareTexts(QZWCOMMUNICATION* engine, CloudFirmwareRequestId row, const char* a, const char* b, const char* c,
              RecordQueue* outQueue) {
  CloudFirmwareArgs args = {{a, b, c}, {0, 0}};
  return CloudSendFirmware(engine, row, args, outQueue);
}

int SendPage(QZWCOMMUNICATION* engine, CloudFirmwareRequestId row, const char* deviceId, const char* category,
             int indexStart, int indexEnd, RecordQueue* outQueue) {
  CloudFirmwareArgs args = {{deviceId, category, nullptr}, {indexStart, indexEnd}};
  return CloudSendFirmware(engine, row, args, outQueue);
}

// The comm whose reply commId is: the row of kind's, except that the
// not-installed reader also reads the updatable list, whose entries carry
// the same keys (a reply is found only under the comm it was asked by).
const char* PluginComm(QZWCOMMUNICATION* engine, int commId, QZWPluginListKind kind) {
  const char* comm = CloudFirmwareRow(kPluginForms[kind].row).comm;
  if (kind != QZW_PLUGINS_NOT_INSTALLED || engine == nullptr) return comm;
  if (engine->GetGroupValueCount("pluginId", kPluginList, commId, comm) > 0) return comm;
  return CloudFirmwareRow(CLOUD_PLUGINS_CAN_UPDATE).comm;
}

// One entry of a plug-in list of kind; the parsers' results do not name
// the keys a reply lacked.
int ReadPlugin(QZWCOMMUNICATION* engine, int commId, QZWPluginListKind kind, int index, QZWPluginInfo_s* plugin) {
  if (plugin == nullptr) return -1;
  (void)CloudReadFields(engine, commId, PluginComm(engine, commId, kind), kPluginList, index, kPluginFields,
                        sizeof(kPluginFields) / sizeof(kPluginFields[0]), kPluginForms[kind].form, plugin);
  return 0;
}

}  // namespace

int QZWCOMMHLCLOUD::GetFwList(const char* deviceId, const char* fwId, const char* hwId, RecordQueue* outQueue) {
  return SendFirmwareTexts(pComm, CLOUD_FW_LIST, deviceId, fwId, hwId, outQueue);
}

int QZWCOMMHLCLOUD::UpdateFw(const char* fwId, const char* deviceId, RecordQueue* outQueue) {
  return SendFirmwareTexts(pComm, CLOUD_FW_UPDATE, fwId, deviceId, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetFwDownloadProgress(const char* deviceId, RecordQueue* outQueue) {
  return SendFirmwareTexts(pComm, CLOUD_FW_DOWNLOAD_PROGRESS, deviceId, nullptr, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetDevicePluginsNum(const char* deviceId, RecordQueue* outQueue) {
  return SendFirmwareTexts(pComm, CLOUD_PLUGIN_COUNTS, deviceId, nullptr, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceInstalledPlugins(const char* deviceId, int indexStart, int indexEnd,
                                              RecordQueue* outQueue) {
  return SendPage(pComm, CLOUD_PLUGINS_INSTALLED, deviceId, nullptr, indexStart, indexEnd, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceCanUpdatePlugins(const char* deviceId, int indexStart, int indexEnd,
                                              RecordQueue* outQueue) {
  return SendPage(pComm, CLOUD_PLUGINS_CAN_UPDATE, deviceId, nullptr, indexStart, indexEnd, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceNotInstalledPlugins(const char* deviceId, int indexStart, int indexEnd,
                                                 RecordQueue* outQueue) {
  return SendPage(pComm, CLOUD_PLUGINS_NOT_INSTALLED, deviceId, nullptr, indexStart, indexEnd, outQueue);
}

int QZWCOMMHLCLOUD::GetPlugins(const char* deviceId, int indexStart, int indexEnd, const char* category,
                               RecordQueue* outQueue) {
  // An absent category asks for the whole catalogue.
  return SendPage(pComm, CLOUD_PLUGINS_CATALOGUE, deviceId, category != nullptr ? category : "", indexStart,
                  indexEnd, outQueue);
}

int QZWCOMMHLCLOUD::CheckPluginUpdate(const char* deviceId, const char* pluginId, const char* version, int property,
                                      RecordQueue* outQueue) {
  CloudFirmwareArgs args = {{deviceId, pluginId, version}, {property, 0}};
  return CloudSendFirmware(pComm, CLOUD_PLUGIN_CHECK_UPDATE, args, outQueue);
}

int QZWCOMMHLCLOUD::OnGetFwList(int commId, QZWFwInfo_s* info) {
  if (info == nullptr || pComm == nullptr) return -1;
  const char* comm = CloudFirmwareRow(CLOUD_FW_LIST).comm;
  if (pComm->GetGroupValueCount("fwType", kFwList, commId, comm) <= 0) return 0;
  return CloudReadFields(pComm, commId, comm, kFwList, 0, kFwFields, sizeof(kFwFields) / sizeof(kFwFields[0]), 1u,
                         info);
}

int QZWCOMMHLCLOUD::OnGetDevicePluginsNum(int commId, QZWPluginCounts_s* counts) {
  if (counts == nullptr) return -1;
  (void)CloudReadFields(pComm, commId, CloudFirmwareRow(CLOUD_PLUGIN_COUNTS).comm, nullptr, 0, kCountFields,
                        sizeof(kCountFields) / sizeof(kCountFields[0]), 1u, counts);
  return 0;
}

int QZWCOMMHLCLOUD::OnGetDeviceInstalledPlugins(int commId, int index, QZWPluginInfo_s* plugin) {
  return ReadPlugin(pComm, commId, QZW_PLUGINS_INSTALLED, index, plugin);
}

int QZWCOMMHLCLOUD::OnGetDeviceNotInstalledPlugins(int commId, int index, QZWPluginInfo_s* plugin) {
  return ReadPlugin(pComm, commId, QZW_PLUGINS_NOT_INSTALLED, index, plugin);
}

int QZWCOMMHLCLOUD::OnGetPlugins(int commId, int index, QZWPluginInfo_s* plugin) {
  return ReadPlugin(pComm, commId, QZW_PLUGINS_CATALOGUE, index, plugin);
}

int QZWCOMMHLCLOUD::OnGetPluginList(int commId, QZWPluginListKind kind, QZWPluginInfo_s* plugins, int capacity,
                                    int* count) {
  if (plugins == nullptr || count == nullptr || pComm == nullptr || (int)kind < 0 || kind >= QZW_PLUGIN_LIST_KINDS)
    return -1;
  *count = 0;
  const char* comm = CloudFirmwareRow(kPluginForms[kind].row).comm;
  int n = pComm->GetGroupValueCount("pluginId", kPluginList, commId, comm);
  if (n > capacity) n = capacity;
  for (int i = 0; i < n; ++i) (void)ReadPlugin(pComm, commId, kind, i, &plugins[i]);
  *count = n > 0 ? n : 0;
  return 0;
}
