// A recorder's channel manager: the cameras it added and its channels, the
// paged channel report, the LAN search and refresh, adding cameras and
// dropping channels; and their readers. These go to the recorder itself.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/requests/system_storage/storage_request_table.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Group that ChmAddDevList writes its camera rows into. The same name stands in the entry text of
// that request, "chm_add_dev_list ( device_list )", so the two must change together.
const char kChmDeviceList[] = "device_list";
// Group of the delete request's "ids" array; ChmDeleteDev repeats the name in its entry text, and
// the two must stay equal.
const char kDelete[] = "chm_del_dev";

// The first refusal of a request's writes, logged by the request's name and key.
int ChmRefused(int first, int r, const char* request, const char* key) {
  // Zero or more counts as accepted and leaves the earlier result alone, so calls can be chained
  // through first. Write results of 0, -3 and -5 give 0, -3 and -3: both refusals are logged, the
  // first is kept.
  if (r >= 0) return first;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request %s: value of [%s] refused (%d)\n", request, key, r);
  return first < 0 ? first : r;
}

}  // namespace

int QZWCOMMHLIPC::GetAddedDevices(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kChmAddedDevSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetChmChnInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kChmChnInfoSpec, nullptr, replyQueue, route);
}

// The values are matched to the fields of kChmPageSpec by position, so index has to stay before
// count.
int QZWCOMMHLIPC::GetChnInfoByPage(int index, int count, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevNumber(index), DevNumber(count)};
  return SendTableRequest(kChmPageSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::ChmAutoRefresh(RecordQueue* replyQueue, DeviceRoute route) {
  // This is the four-letter text, not a null pointer: the table row has a value to fill, and the
  // request has nothing to tell in it.
  DevFieldValue values[] = {DevText("null")};
  return SendTableRequest(kChmAutoRefreshSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::ChmDeviceDiscovery(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevText("null")};
  return SendTableRequest(kChmDiscoverySpec, values, replyQueue, route);
}

// Writes every camera as one row of eight values under a single id, then sends them all in one
// request. cameras and cipherTexts run in parallel, so both need count elements: cipherTexts[2]
// belongs to cameras[2]. One refused value stops the whole list; no shorter list is sent.
int QZWCOMMHLIPC::ChmAddDevList(int count, const QZWChmAddCamera_s* cameras, const char* const* cipherTexts,
                                RecordQueue* replyQueue, DeviceRoute route) {
  // Checked before an id is made, so this exit has no written values to remove.
  if (pComm == nullptr || count <= 0 || cameras == nullptr || cipherTexts == nullptr) return QZWCOMMHLIPC_ERR;
  int id = QZWCOMMUNICATION::GenCommID();
  int first = 0;
  for (int i = 0; i < count; ++i) {
    const QZWChmAddCamera_s& c = cameras[i];
    // Only the cipher text carries the password; a camera without one is
    // refused. The user name "admin" and the strength "low" are what the
    // recorder's add takes (its protocol), not a claim about the password.
    const char* cipher = cipherTexts[i];
    const char* texts[][2] = {{"port", c.port},         {"connect_prot", c.connectProt},
                              {"uuid", c.uuid},         {"username", "admin"},
                              {"ip", c.ip},             {"ciphertext", cipher},
                              {"passwd_strength", "low"}, {"rtsp_prot", "auto"}};
    for (const auto& t : texts) {
      // A null text doesn't reach the setter but counts as a refusal of its key. With
      // cipherTexts[1] null, row 1 gets QZWCOMMHLIPC_ERR for "ciphertext" and the request isn't
      // sent.
      int r = t[1] != nullptr ? pComm->SetGroupValueCharAt(id, t[1], i, t[0], kChmDeviceList, kChmModule)
                              : QZWCOMMHLIPC_ERR;
      // The loops go on after a refusal, so the log names each refused key and not just the first.
      first = ChmRefused(first, r, "ChmAddDevList", t[0]);
    }
  }
  if (first < 0) {
    // Values accepted before the refusal are held under id. No request will carry them now, so
    // they are removed here.
    pComm->requestPage.RemoveComm(id);
    return first;
  }
  return SendDeviceRequest(QZWCOMM_METHOD_DO, "chm_add_dev_list ( device_list )", QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                           kChmModule, replyQueue, id, route);
}

// Sends all ids as one array in one request. A count above QZW_CHM_DELETE_IDS is refused outright
// instead of being cut, so a caller isn't left with part of its channels dropped.
int QZWCOMMHLIPC::ChmDeleteDev(const int* ids, int count, RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr || ids == nullptr || count <= 0 || count > QZW_CHM_DELETE_IDS) return QZWCOMMHLIPC_ERR;
  int id = QZWCOMMUNICATION::GenCommID();
  int first = 0;
  for (int i = 0; i < count; ++i) {
    // ids[i] becomes element i of "ids": the input {4, 7} fills elements 0 and 1.
    first = ChmRefused(first, pComm->SetGroupArrayValueInt(id, ids[i], -1, i, "ids", kDelete, kChmModule), "ChmDeleteDev",
                    "ids");
  }
  if (first < 0) {
    pComm->requestPage.RemoveComm(id);
    return first;
  }
  return SendDeviceRequest(QZWCOMM_METHOD_DO, "chm_del_dev ( ids )", QZWCOMMHLIPC_LONG_TIMEOUT_MS, kChmModule,
                           replyQueue, id, route);
}

// Counts the chn_info rows that have an "id". A failed count also comes back as 0, so the result
// can bound a loop over OnGetChmChnInfo, but it can't tell a failure from an empty list.
int QZWCOMMHLIPC::GetChmChnInfoCount(int commId) {
  if (pComm == nullptr) return 0;
  int n = pComm->GetGroupValueCount("id", "chn_info", commId, kChmModule);
  return n > 0 ? n : 0;
}

// Gives the row counts of the two lists OnGetChmAddedList reads, so a caller can size its arrays
// first. The lists are counted by different keys, "id" for the added and "new_device" for the
// probed.
int QZWCOMMHLIPC::GetChmFoundCounts(int commId, int* added, int* probed) {
  if (added == nullptr || probed == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  *added = pComm->GetGroupValueCount("id", "added_list", commId, kChmModule);
  *probed = pComm->GetGroupValueCount("new_device", "probe_list", commId, kChmModule);
  if (*added < 0) *added = 0;
  if (*probed < 0) *probed = 0;
  return 0;
}

int QZWCOMMHLIPC::OnGetAddedDevices(int commId, int instance, QZWChmAddedDev_s* record) {
  if (record == nullptr) return QZWCOMMHLIPC_ERR;
  // The read's result is dropped: a return of 0 means the arguments were usable, not that the row
  // held every field.
  DevReadReply(pComm, commId, kChmModule, kChmAddedDevRow, kChmAddedDevRowCount, record, instance);
  return 0;
}

int QZWCOMMHLIPC::OnGetChmChnInfo(int commId, int instance, QZWChmChnInfo_s* record) {
  if (record == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int suffix = 0;
  // The row's name number is read first: it stays with the row's values.
  int named = pComm->GetInstanceSuffix(&suffix, instance, "id", "chn_info", commId, kChmModule);
  pComm->GetGroupValueIntAt(&record->id, instance, "id", "chn_info", commId, kChmModule);
  // Falls back on the number in the row's name: a row chn_info_3 without a usable id gets id 3.
  // The test looks at the record itself, so hand in a zeroed one; an id left from another row
  // would be taken for this row's.
  if (record->id < 1 && named == 0) record->id = suffix;
  DevReadReply(pComm, commId, kChmModule, kChmChnInfoRow, kChmChnInfoRowCount, record, instance);
  return 0;
}

int QZWCOMMHLIPC::OnGetChmAddedList(int commId, QZWChmAddedEntry_s* added, int addedCount, QZWChmProbeEntry_s* probed,
                                    int probeCount) {
  if (added == nullptr && probed == nullptr) return QZWCOMMHLIPC_ERR;
  // The | runs both reads even when one fails, so either list can be filled without the other. The
  // result is nonzero if either read was, but it may be a mix of two codes.
  return StorageReadRows(pComm, commId, kChmModule, kChmAddedListRow, kChmAddedListRowCount, added, addedCount) |
         StorageReadRows(pComm, commId, kChmModule, kChmProbeListRow, kChmProbeListRowCount, probed, probeCount);
}

int QZWCOMMHLIPC::OnChmAddDevList(int commId, int* errorCode, int* chnId, char* ip) {
  if (errorCode == nullptr || chnId == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The answer is a list of one row.
  int r = pComm->GetGroupValueIntAt(errorCode, 0, "error_code", "result", commId, kChmModule);
  // Without an error_code there is no result to report, so chnId and ip are left untouched.
  if (r != 0) return r;
  // From here a nonzero return still comes with a valid *errorCode; it only says that the channel
  // or the address wasn't read.
  int result = pComm->GetGroupValueIntAt(chnId, 0, "chn_id", "result", commId, kChmModule);
  // ip is optional; when given, it must have room for QZW_CHM_ADD_IP_SIZE bytes.
  if (ip != nullptr) {
    result |= DevReadText(pComm, commId, kChmModule, "ip", "result", 0, ip, QZW_CHM_ADD_IP_SIZE);
  }
  return result;
}

int QZWCOMMHLIPC::OnGetChmDiscoverStatus(int commId, int* bandwidth, int* finished) {
  if (bandwidth == nullptr || finished == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // Both values are read whatever the first read gives, and the result is nonzero if either read
  // was.
  return pComm->GetValueInt(finished, "discover_finished", commId, kChmModule) |
         pComm->GetValueInt(bandwidth, "bandwidth", commId, kChmModule);
}
