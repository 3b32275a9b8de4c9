// The local-server request class's app-version reader: the older form,
// which takes the last listed version without comparing codes.
#include <cjson/cJSON.h>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "vms-libs/util/qzwlog.h"

int QZWCOMMHLVMS::OnGetAppVersions(int commId, QZWAppVersionInfo_s* info) {
  if (info == nullptr) return -1;
  cJSON* root = nullptr;
  if (CloudReadJsonEntry(pComm, "result", commId, "getAppVersions", &root) < 0) return -1;
  const cJSON* list = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "appVersions") : nullptr;
  if (!cJSON_IsArray(list)) {
    cJSON_Delete(root);
    return 0;
  }
  int size = cJSON_GetArraySize(list);
  if (size <= 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "getAppVersions list error , listSize = %d\n", size);
    cJSON_Delete(root);
    return -1;
  }
  CloudFillAppVersion(cJSON_GetArrayItem(list, size - 1), info);
  cJSON_Delete(root);
  return 0;
}
