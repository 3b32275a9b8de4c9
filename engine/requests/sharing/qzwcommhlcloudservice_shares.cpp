// The share requests of the cloud-service object on "qvss/share/v1": one
// device channel's intimate shares turned off and on, and several devices
// shared with several accounts at once under one share group. Each request
// is a row (its comm, the entries it sends, the result lists of its reply
// and the keys each result gives); one reader walks a row's lists into
// the caller's buffers, never past their room.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include <string>
#include <vector>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/sharing/cloud_share_data.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kSharePath[] = "qvss/share/v1";

// A text key of a share result and the field it goes to.
struct ShareResultKey {
  const char* key;
  char (QZWShareItem_s::*field)[QZW_SHARE_TEXT_BYTES];
};

const ShareResultKey kIdKeys[] = {{"shareId", &QZWShareItem_s::shareId}};
const ShareResultKey kGroupKeys[] = {{"sharerUserName", &QZWShareItem_s::sharerUserName},
                                     {"deviceId", &QZWShareItem_s::deviceId},
                                     {"subDevice", &QZWShareItem_s::subDevice},
                                     {"shareId", &QZWShareItem_s::shareId}};

// One list of results of a reply: its group and the text keys of a
// result; every result also gives "error_code", by which they are counted.
struct ShareResultList {
  const char* group;
  const ShareResultKey* keys;
  int keyCount;
};

struct ShareCall {
  const char* comm;
  const char* entries;
  ShareResultList lists[2];
};

const ShareCall kEnableCall = {"changeIntimateShareEnableStatus",
                               "deviceId subDevice disableShareIdList enableShareIdList",
                               {{"disableShareIdList", kIdKeys, 1}, {"enableShareIdList", kIdKeys, 1}}};
const ShareCall kGroupCall = {"shareDeviceListByGroup",
                              "shareGroupId sharerUserNameList deviceList ( deviceId subDevice category ) "
                              "shareData ( version name groupId type period permission )",
                              {{"shareList", kGroupKeys, 4}, {nullptr, nullptr, 0}}};
const char kDeviceListGroup[] = "deviceList";

// List index of call's reply into out, at most its room; a reply without
// the list gives none.
void ReadShareResults(QZWCOMMUNICATION* engine, int commId, const ShareCall& call, int index, QZWShareItemsOut* out) {
  const ShareResultList& list = call.lists[index];
  out->count = 0;
  int n = engine->GetGroupValueCount("error_code", list.group, commId, call.comm);
  for (int i = 0; i < n && out->count < out->capacity; ++i) {
    QZWShareItem_s* item = &out->items[out->count++];
    memset(item, 0, sizeof(*item));
    for (int k = 0; k < list.keyCount; ++k) {
      std::string text;
      if (CloudGetReplyText(engine, commId, call.comm, list.group, i, list.keys[k].key, &text) == 0)
        UtilCopyText(item->*(list.keys[k].field), QZW_SHARE_TEXT_BYTES, text.c_str());
    }
    CloudGetReplyInt(engine, commId, call.comm, list.group, i, "error_code", &item->errorCode);
  }
}

bool ShareOutUsable(const QZWShareItemsOut* out) {
  return out != nullptr && out->capacity >= 0 && (out->items != nullptr || out->capacity == 0);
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
  const char* comm = kEnableCall.comm;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, deviceId, "deviceId", comm));
  result.Add(pComm->SetValueChar(id, subDevice, "subDevice", comm));
  const std::vector<std::string>* lists[] = {&disableShareIds, &enableShareIds};
  for (int l = 0; l < 2; ++l) {
    for (size_t i = 0; i < lists[l]->size(); ++i)
      result.Add(pComm->SetValueCharAt(id, (*lists[l])[i].c_str(), (int)i, kEnableCall.lists[l].group, comm));
  }
  if (result.Failed()) {
    pComm->requestPage.RemoveComm(id);
    return result.First();
  }
  return QueueService(kSharePath, kEnableCall.entries, outQueue, comm, id);
}

int QZWCommHLCloudService::OnChangeIntimateShareEnableStatus(int commId, QZWShareItemsOut* disableResults,
                                                             QZWShareItemsOut* enableResults) {
  if (pComm == nullptr || !ShareOutUsable(disableResults) || !ShareOutUsable(enableResults)) return -1;
  ReadShareResults(pComm, commId, kEnableCall, 0, disableResults);
  ReadShareResults(pComm, commId, kEnableCall, 1, enableResults);
  return 0;
}

int QZWCommHLCloudService::ShareDeviceListByGroup(const char* shareGroupId,
                                                  const char (*sharerUserNames)[QZW_SHARE_TEXT_BYTES], int count,
                                                  const QZWShareInfo_s* devices, int deviceCount,
                                                  RecordQueue* outQueue) {
  if (pComm == nullptr || shareGroupId == nullptr || count < 1 || count > QZW_SHARE_GROUP_ACCOUNTS_MAX ||
      sharerUserNames == nullptr || deviceCount < 1 || deviceCount > QZW_SHARE_GROUP_DEVICES_MAX ||
      devices == nullptr || !CloudShareTextEnded(shareGroupId, QZW_SHARE_TEXT_BYTES)) {
    return -1;
  }
  // A name or text that fills its field has no end: sent, it would carry
  // whatever follows it.
  for (int i = 0; i < count; ++i) {
    if (!CloudShareTextEnded(sharerUserNames[i], QZW_SHARE_TEXT_BYTES)) return -1;
  }
  for (int i = 0; i < deviceCount; ++i) {
    if (!CloudShareTextsEnded(devices[i])) return -1;
  }
  const char* comm = kGroupCall.comm;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, shareGroupId, "shareGroupId", comm));
  for (int i = 0; i < count; ++i) result.Add(pComm->SetValueCharAt(id, sharerUserNames[i], i, "sharerUserNameList", comm));
  for (int i = 0; i < deviceCount && !result.Failed(); ++i) {
    const QZWShareInfo_s& d = devices[i];
    result.Add(pComm->SetGroupValueCharAt(id, d.deviceId, i, "deviceId", kDeviceListGroup, comm));
    result.Add(pComm->SetGroupValueCharAt(id, d.subDevice, i, "subDevice", kDeviceListGroup, comm));
    result.Add(pComm->SetGroupValueCharAt(id, d.category, i, "category", kDeviceListGroup, comm));
    CloudShareSetData(pComm, id, i, d, comm, &result);
  }
  if (result.Failed()) {
    pComm->requestPage.RemoveComm(id);
    return result.First();
  }
  return QueueService(kSharePath, kGroupCall.entries, outQueue, comm, id);
}

int QZWCommHLCloudService::OnShareDeviceListByGroup(int commId, QZWShareItemsOut* results) {
  if (pComm == nullptr || !ShareOutUsable(results)) return -1;
  ReadShareResults(pComm, commId, kGroupCall, 0, results);
  return 0;
}
