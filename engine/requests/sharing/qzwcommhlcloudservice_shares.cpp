// The intimate share switches of the cloud-service object: one device
// channel's shares turned off and on in one request, each id answered with
// its own code.
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kSharePath[] = "qvss/share/v1";
const char kEnableComm[] = "changeIntimateShareEnableStatus";
const char kEnableEntries[] = "deviceId subDevice disableShareIdList enableShareIdList";
const char kDisableList[] = "disableShareIdList";
const char kEnableList[] = "enableShareIdList";

// The results of one reply group into out, at most its capacity.
void ReadShareResults(QZWCOMMUNICATION* engine, int commId, const char* group, QZWShareItemsOut* out) {
  out->count = 0;
  int n = engine->GetGroupValueCount("error_code", group, commId, kEnableComm);
  for (int i = 0; i < n && out->count < out->capacity; ++i) {
    QZWShareItem_s* item = &out->items[out->count++];
    memset(item, 0, sizeof(*item));
    std::string shareId;
    if (engine->GetGroupValueStringAt(&shareId, i, "shareId", group, commId, kEnableComm) == 0)
      UtilCopyText(item->shareId, sizeof(item->shareId), shareId.c_str());
    engine->GetGroupValueIntAt(&item->errorCode, i, "error_code", group, commId, kEnableComm);
  }
}

}  // namespace

int QZWCommHLCloudService::ChangeIntimateShareEnableStatus(const char* deviceId, const char* subDevice,
                                                           const std::vector<std::string>& disableShareIds,
                                                           const std::vector<std::string>& enableShareIds,
                                                           RecordQueue* outQueue) {
  if (pComm == nullptr || deviceId == nullptr || subDevice == nullptr ||
      disableShareIds.size() > QZW_SHARE_ENABLE_IDS_MAX || enableShareIds.size() > QZW_SHARE_ENABLE_IDS_MAX) {
    return -1;
  }
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, deviceId, "deviceId", kEnableComm));
  result.Add(pComm->SetValueChar(id, subDevice, "subDevice", kEnableComm));
  for (size_t i = 0; i < disableShareIds.size(); ++i)
    result.Add(pComm->SetValueCharAt(id, disableShareIds[i].c_str(), (int)i, kDisableList, kEnableComm));
  for (size_t i = 0; i < enableShareIds.size(); ++i)
    result.Add(pComm->SetValueCharAt(id, enableShareIds[i].c_str(), (int)i, kEnableList, kEnableComm));
  if (result.Failed()) {
    pComm->requestPage.RemoveComm(id);
    return result.First();
  }
  return QueueService(kSharePath, kEnableEntries, outQueue, kEnableComm, id);
}

int QZWCommHLCloudService::OnChangeIntimateShareEnableStatus(int commId, QZWShareItemsOut* disableResults,
                                                             QZWShareItemsOut* enableResults) {
  if (pComm == nullptr || disableResults == nullptr || enableResults == nullptr ||
      (disableResults->items == nullptr && disableResults->capacity > 0) ||
      (enableResults->items == nullptr && enableResults->capacity > 0)) {
    return -1;
  }
  ReadShareResults(pComm, commId, kDisableList, disableResults);
  ReadShareResults(pComm, commId, kEnableList, enableResults);
  return 0;
}
