// Version requests of other callers on the cloud request class: the newest
// version of a package for a platform, the versions of the configuration
// files, and the latest software of a VMS organisation.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Builds three kinds of version request and reads their replies. A builder refuses bad arguments
// first, then takes a new comm id, stores each value under that id and the request's comm name,
// and hands the call to the engine with a text listing the keys. The matching reader is given the
// comm id and looks values up under the same comm name, so both halves share one name constant.
// Readers copy into records owned by the caller, and a text missing from the reply leaves its
// field untouched.
const char kWithPlatformComm[] = "getNewestAppVersionWithPlatform";
const char kMultiConfigComm[] = "getMultiVersionConfig";
const char kLatestComm[] = "getLatestSoftwareVersion";
// The VMS id fills the single %s: with id "abc" the path is "/api/v1/app/vms/abc/configs".
const char kLatestPath[] = "/api/v1/app/vms/%s/configs";

// Reads a text value into a field of size bytes; 0, or -1 (field as it
// was) when the reply has none.
int ReadText(QZWCOMMUNICATION* e, char* out, size_t size, const char* key, const char* group, int instance,
             int commId, const char* comm) {
  // The value lands in a local string first, so the caller's field is written only after a
  // successful read.
  std::string text;
  // A null group selects the plain lookup, and instance is then ignored. With a group, instance
  // picks the entry; callers here pass -1 for a group that does not repeat.
  int r = group != nullptr ? e->GetGroupValueStringAt(&text, instance, key, group, commId, comm)
                           : e->GetValueString(&text, key, commId, comm);
  if (r != 0) return -1;
  UtilCopyText(out, size, text.c_str());
  return 0;
}

// "size" is sent as text: at most 255 characters, read as a decimal number.
void ReadSizeText(QZWCOMMUNICATION* e, int32_t* out, int commId, const char* comm) {
  char size[QZW_VERSION_TEXT_SIZE];
  // Parsing stops at the first character that is not part of a number: "2048" gives 2048 and "12x"
  // gives 12. Text with no number in front stores 0, while a missing "size" leaves *out alone.
  if (ReadText(e, size, sizeof(size), "size", nullptr, -1, commId, comm) == 0) *out = (int32_t)strtol(size, nullptr, 10);
}

}  // namespace

// Arguments are tested before the engine, so a bad text gives -7 even on an object without an
// engine. cloudUserName may be null; the other texts are required.
int QZWCOMMHLCLOUD::GetNewestAppVersionWithPlatform(const char* appPackageName, int currentVersionCode,
                                                    const char* platform, const char* platformVersion,
                                                    const char* cloudUserName, RecordQueue* outQueue) {
  if (!CheckText(appPackageName, "appPackageName") || !CheckText(platform, "platform")) return -7;
  // Tested for null alone, unlike the two texts above, so an empty platform version is still sent.
  if (platformVersion == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** platformVersion should not be null! ********\n");
    return -7;
  }
  if (pComm == nullptr) return -1;
  // The id has to exist before the first setter, because the stored values and the call find each
  // other through it.
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, appPackageName, "appPackageName", kWithPlatformComm));
  result.Add(pComm->SetValueInt(id, currentVersionCode, "currentVersionCode", kWithPlatformComm));
  result.Add(pComm->SetValueChar(id, platform, "platform", kWithPlatformComm));
  result.Add(pComm->SetValueChar(id, platformVersion, "platformVersion", kWithPlatformComm));
  // A null user name is not stored at all, although the key list of the call names it in both
  // cases.
  if (cloudUserName != nullptr) result.Add(pComm->SetValueChar(id, cloudUserName, "cloudUserName", kWithPlatformComm));
  // Setters all run and are judged once here; after a failure the request is not handed over.
  if (result.Failed()) return result.First();
  return pComm->CallMethodPlain("appPackageName currentVersionCode platform platformVersion cloudUserName",
                                QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kWithPlatformComm, id);
}

// Missing fields are no error: the result is 0 whenever info and the engine exist. A caller that
// reuses a record would see the previous reply's values in those fields, except for upgradeLevel,
// which is rewritten on each call.
int QZWCOMMHLCLOUD::OnGetNewestAppVersionWithPlatform(int commId, QZWAppVersionInfo_s* info) {
  if (info == nullptr || pComm == nullptr) return -1;
  ReadSizeText(pComm, &info->size, commId, kWithPlatformComm);
  pComm->GetValueInt(&info->versionCode, "versionCode", commId, kWithPlatformComm);
  ReadText(pComm, info->versionName, sizeof(info->versionName), "versionName", nullptr, -1, commId, kWithPlatformComm);
  ReadText(pComm, info->versionLog, sizeof(info->versionLog), "versionLog", nullptr, -1, commId, kWithPlatformComm);
  ReadText(pComm, info->appUrl, sizeof(info->appUrl), "appUrl", nullptr, -1, commId, kWithPlatformComm);
  ReadText(pComm, info->md5, sizeof(info->md5), "md5", nullptr, -1, commId, kWithPlatformComm);
  int level = -1;
  // The level as sent; none, or -1, is the normal level (never forced).
  if (pComm->GetValueInt(&level, "upgradeLevel", commId, kWithPlatformComm) != 0) level = -1;
  // An absent level and a sent -1 meet here and become the normal level. Other numbers pass
  // through without a range check, so a sent 2 is stored as 2.
  info->upgradeLevel = level == -1 ? QZW_UPGRADE_LEVEL_NORMAL : level;
  return 0;
}

int QZWCOMMHLCLOUD::GetMultiVersionConfig(const char* appType, const char* os, int version, const char* cloudUserName,
                                          const QZWVersionConfig_s* configs, int count, RecordQueue* outQueue) {
  if (!CheckText(appType, "appType") || !CheckText(os, "os")) return -7;
  // A null list is accepted when count is 0; the loop below then adds no "currentConfigs" entry.
  if (count < 0 || (count > 0 && configs == nullptr)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** currentConfigs should not be null! ********\n");
    return -7;
  }
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, appType, "appType", kMultiConfigComm));
  result.Add(pComm->SetValueChar(id, os, "os", kMultiConfigComm));
  result.Add(pComm->SetValueInt(id, version, "version", kMultiConfigComm));
  if (cloudUserName != nullptr) result.Add(pComm->SetValueChar(id, cloudUserName, "cloudUserName", kMultiConfigComm));
  // The index i ties the three values of one entry together. With two configs, type, name and
  // version are stored at index 0 and then at index 1.
  for (int i = 0; i < count; ++i) {
    result.Add(pComm->SetGroupValueCharAt(id, configs[i].type, i, "type", "currentConfigs", kMultiConfigComm));
    result.Add(pComm->SetGroupValueCharAt(id, configs[i].name, i, "name", "currentConfigs", kMultiConfigComm));
    result.Add(pComm->SetGroupValueIntAt(id, configs[i].version, i, "version", "currentConfigs", kMultiConfigComm));
  }
  if (result.Failed()) return result.First();
  // The parentheses in the key list mark the keys that belong to each "currentConfigs" entry; they
  // must match the names set in the loop.
  return pComm->CallMethodTyped(QZWCOMM_METHOD_DO, "appType os version cloudUserName currentConfigs ( type name version )",
                                QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kMultiConfigComm, id);
}

// Entries are counted by their "type" key, then read index by index into the caller's array, which
// holds capacity records.
int QZWCOMMHLCLOUD::OnGetMultiVersionConfig(int commId, int* count, QZWVersionConfig_s* configs, int capacity) {
  if (count == nullptr || pComm == nullptr) return -1;
  int n = pComm->GetGroupValueCount("type", "configs", commId, kMultiConfigComm);
  // Surplus entries are dropped from the end: a reply of 12 with room for 10 fills indexes 0 to 9
  // and sets *count to 10.
  if (n > capacity) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "getMultiVersionConfig: %d configs, %d kept\n", n, capacity);
    n = capacity;
  }
  *count = n > 0 ? n : 0;
  // A reply without entries is a success with *count 0, and configs may then be null.
  if (n <= 0) return 0;
  // *count is already set at this point, so after this -1 it does not mean that records were
  // filled.
  if (configs == nullptr) return -1;
  CloudSetterResult result;
  // A missing key does not end the loop. The remaining fields and entries are still read, and the
  // failure is reported after the last one.
  for (int i = 0; i < n; ++i) {
    QZWVersionConfig_s& c = configs[i];
    result.Add(ReadText(pComm, c.type, sizeof(c.type), "type", "configs", i, commId, kMultiConfigComm));
    result.Add(pComm->GetGroupValueIntAt(&c.version, i, "version", "configs", commId, kMultiConfigComm));
    result.Add(ReadText(pComm, c.name, sizeof(c.name), "name", "configs", i, commId, kMultiConfigComm));
    result.Add(ReadText(pComm, c.url, sizeof(c.url), "url", "configs", i, commId, kMultiConfigComm));
    result.Add(ReadText(pComm, c.md5, sizeof(c.md5), "md5", "configs", i, commId, kMultiConfigComm));
  }
  return result.First();
}

int QZWCOMMHLCLOUD::GetLatestSoftwareVersion(const char* vmsId, int kind, RecordQueue* outQueue) {
  if (!CheckText(vmsId, "pcVmsId")) return -7;
  // An unknown kind gives -1, not the -7 used for an unusable id, and is refused before anything
  // is stored.
  if (kind != QZW_SOFTWARE_KIND_PLUGIN && kind != QZW_SOFTWARE_KIND_PC_CLIENT) return -1;
  if (pComm == nullptr) return -1;
  char path[QZW_SERVER_URL_SIZE];
  // The path is completed before an id is taken, so an id that cannot be formatted leaves no
  // stored values behind.
  if (!CloudFormatPath(path, sizeof(path), kLatestPath, vmsId, "", kLatestComm)) return -7;
  int id = QZWCOMMUNICATION::GenCommID();
  int r = pComm->SetValueChar(id, kind == QZW_SOFTWARE_KIND_PC_CLIENT ? "PC_CLIENT" : "PLUGIN", "type", kLatestComm);
  if (r < 0) return r;
  r = pComm->CallMethodUrl(0, path, "type", QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kLatestComm, id, nullptr);
  // A log line, never the console: nothing of the engine goes to standard
  // output.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "getLatestSoftwareVersion: send success!..., comm id %d\n", r);
  return r;
}

// The two groups are treated differently: results for the forced version are ignored, while those
// for the latest version decide the return value.
int QZWCOMMHLCLOUD::OnGetLatestSoftwareVersion(QZWLatestSoftwareInfo_s* info, int commId) {
  if (info == nullptr || pComm == nullptr) return -1;
  const char* force = "latestForceUpgradeSoftware";
  const char* latest = "latestSoftware";
  // A reply need not name a forced version. These two fields then keep what they held, so the
  // caller has to preset them to notice the absence.
  ReadText(pComm, info->forceVersion, sizeof(info->forceVersion), "version", force, -1, commId, kLatestComm);
  pComm->GetGroupValueInt(&info->forceVersionCode, "versionCode", force, commId, kLatestComm);
  CloudSetterResult result;
  // From here each result is collected, yet reading goes on after a failure, so the record may be
  // partly filled when an error is returned.
  result.Add(ReadText(pComm, info->version, sizeof(info->version), "version", latest, -1, commId, kLatestComm));
  result.Add(pComm->GetGroupValueInt(&info->versionCode, "versionCode", latest, commId, kLatestComm));
  result.Add(ReadText(pComm, info->releaseNote, sizeof(info->releaseNote), "releaseNote", latest, -1, commId,
                      kLatestComm));
  result.Add(ReadText(pComm, info->releaseDate, sizeof(info->releaseDate), "releaseDate", latest, -1, commId,
                      kLatestComm));
  result.Add(pComm->GetGroupValueInt(&info->fileSize, "fileSize", latest, commId, kLatestComm));
  result.Add(ReadText(pComm, info->downloadUrl, sizeof(info->downloadUrl), "downloadUrl", latest, -1, commId,
                      kLatestComm));
  return result.First();
}
