// App-version requests of the cloud request class: the versions of a package
// (the chooser takes the newest even version) and the newest version alone.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Each request checks its texts, stages them under a fresh call id and queues the call; the
// matching On method later reads the reply by the commId it is given and the same comm name. The
// two replies differ in shape: the list is parsed into a JSON tree from which one element is
// chosen, while the newest version is read entry by entry from the engine. Both parsers write into
// the caller's record without clearing it first.
const char kAppVersionsComm[] = "getAppVersions";
const char kNewestComm[] = "getNewestAppVersion";

}  // namespace

// A text that CheckText turns down gives -7 and a missing engine -1, both before an id is taken.
// versionCode has no check here and relies on its setter's result.
int QZWCOMMHLCLOUD::GetAppVersions(const char* appPackageName, const char* platform, const char* locale,
                                   int versionCode, RecordQueue* outQueue) {
  if (!CheckText(appPackageName, "appPackageName") || !CheckText(platform, "platform") ||
      !CheckText(locale, "locale")) {
    return -7;
  }
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, appPackageName, "appPackageName", kAppVersionsComm));
  result.Add(pComm->SetValueChar(id, platform, "platform", kAppVersionsComm));
  result.Add(pComm->SetValueChar(id, locale, "locale", kAppVersionsComm));
  result.Add(pComm->SetValueInt(id, versionCode, "versionCode", kAppVersionsComm));
  if (result.Failed()) return result.First();
  // The names must match the keys set above.
  return pComm->CallMethodPlain("appPackageName platform locale versionCode", QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue,
                                kAppVersionsComm, id);
}

// A return of 0 means the reply could be read, not that info was filled: without a list, or with
// no version chosen, the record is left untouched.
int QZWCOMMHLCLOUD::OnGetAppVersions(int commId, QZWAppVersionInfo_s* info) {
  if (info == nullptr) return -1;
  cJSON* root = nullptr;
  // The parsed tree is freed by this method, so every return after this line has to delete root
  // first.
  if (ReadJsonEntry("result", commId, kAppVersionsComm, &root) < 0) return -1;
  // root may still be null after a successful read; it then counts as a reply without a list, and
  // cJSON_Delete accepts the null.
  const cJSON* list = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "appVersions") : nullptr;
  if (!cJSON_IsArray(list)) {
    cJSON_Delete(root);
    return 0;
  }
  int index = PickLatestVersion(list, 1);
  if (index < 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "no Newer versions , index = %d\n", index);
    cJSON_Delete(root);
    return 0;
  }
  // The element belongs to root, so it must be copied into info before the tree is deleted.
  CloudFillAppVersion(cJSON_GetArrayItem(list, index), info);
  cJSON_Delete(root);
  return 0;
}

int QZWCOMMHLCLOUD::GetNewestAppVersion(const char* appPackageName, const char* platform, const char* locale,
                                        RecordQueue* outQueue) {
  if (!CheckText(appPackageName, "appPackageName") || !CheckText(platform, "platform") ||
      !CheckText(locale, "locale")) {
    return -7;
  }
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, appPackageName, "appPackageName", kNewestComm));
  result.Add(pComm->SetValueChar(id, platform, "platform", kNewestComm));
  result.Add(pComm->SetValueChar(id, locale, "locale", kNewestComm));
  if (result.Failed()) return result.First();
  return pComm->CallMethodPlain("appPackageName platform locale", QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kNewestComm,
                                id);
}

// Text entries are optional: one that cannot be read leaves its field as the caller had it, and
// the result is still 0.
int QZWCOMMHLCLOUD::OnGetNewestAppVersion(int commId, QZWAppVersionInfo_s* info) {
  if (info == nullptr || pComm == nullptr) return -1;
  std::string text;
  // The size comes as text. strtol stops at the first character that is no digit, so "1048576"
  // gives 1048576, "12.5" gives 12 and a text without leading digits gives 0.
  if (pComm->GetValueString(&text, "size", commId, kNewestComm) == 0) {
    char size[QZW_VERSION_TEXT_SIZE];
    UtilCopyText(size, sizeof(size), text.c_str());
    info->size = (int)strtol(size, nullptr, 10);
  }
  pComm->GetValueInt(&info->versionCode, "versionCode", commId, kNewestComm);
  if (pComm->GetValueString(&text, "versionName", commId, kNewestComm) == 0) {
    UtilCopyText(info->versionName, sizeof(info->versionName), text.c_str());
  }
  if (pComm->GetValueString(&text, "versionLog", commId, kNewestComm) == 0) {
    UtilCopyText(info->versionLog, sizeof(info->versionLog), text.c_str());
  }
  if (pComm->GetValueString(&text, "appUrl", commId, kNewestComm) == 0) {
    UtilCopyText(info->appUrl, sizeof(info->appUrl), text.c_str());
  }
  int type = 0;
  // A missing update type is an optional update, whatever an earlier reply
  // left in the record.
  if (pComm->GetValueInt(&type, "appUpdateType", commId, kNewestComm) != 0) type = 1;
  // Types 1 and 2 share the normal level; any other number, such as 0 or 3, gives the other level.
  info->upgradeLevel = type == 1 || type == 2 ? QZW_UPGRADE_LEVEL_NORMAL : QZW_UPGRADE_LEVEL_OTHER;
  return 0;
}
