// The cloud requests of the cloud device list tasks (see the header).
#include "engine/tasks/cloud_devices/ipc_cloud_device_calls.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "vms-libs/util/util_text_copy.h"

namespace IPCCloudDeviceCalls {

namespace {

// Wraps the cloud comm calls for the device tasks. A Request function starts a call and returns
// its id, or IPC_ERR without a usable comm object; the matching Read function takes the id of the
// answer, parses it on the same comm object and copies it into the engine's own structs. Item
// counts are clamped to the room the caller gave, and a count output is 0 after a failed read, so
// callers can loop over it directly. Nothing is kept between calls and no device-list lock is
// taken here.
void FromCloudRecord(const QZWCloudDeviceInfo_s& in, IPCCloudDeviceFields* out) {
  memset(out, 0, sizeof(*out));
  UtilCopyText(out->model, sizeof(out->model), in.deviceModel);
  UtilCopyText(out->type, sizeof(out->type), in.deviceType);
  UtilCopyText(out->name, sizeof(out->name), in.deviceName);
  UtilCopyText(out->alias, sizeof(out->alias), in.alias);
  UtilCopyText(out->fwId, sizeof(out->fwId), in.fwId);
  UtilCopyText(out->hwId, sizeof(out->hwId), in.hwId);
  out->mac = in.deviceMac;
  UtilCopyText(out->cloudDeviceId, sizeof(out->cloudDeviceId), in.deviceId);
  UtilCopyText(out->hwVersion, sizeof(out->hwVersion), in.deviceHwVer);
  UtilCopyText(out->appServerUrl, sizeof(out->appServerUrl), in.appServerUrl);
  out->status = in.status;
  out->sameRegion = in.isSameRegion;
}

}  // namespace

int32_t RequestPage(QZWCOMMHLCLOUD* cloud, int32_t index, int32_t limit, RecordQueue* answers) {
  if (cloud == nullptr) return IPC_ERR;
  static const char* const kTypes[] = {IPC_CLOUD_CAMERA_TYPE, IPC_CLOUD_RECORDER_TYPE};
  // Both types go into one request, so index and limit page through cameras and recorders
  // together. The 2 is the length of kTypes and must change with it.
  return cloud->GetDeviceListByPage(nullptr, kTypes, 2, index, limit, answers);
}

int32_t ReadPage(QZWCOMMHLCLOUD* cloud, int32_t commId, IPCCloudDeviceFields* out, int32_t capacity,
                 int32_t* count, int32_t* total) {
  // Zeroed before the checks, so a refused or failed read leaves no old numbers behind. count is
  // required, total may be null.
  if (count != nullptr) *count = 0;
  if (total != nullptr) *total = 0;
  if (cloud == nullptr || out == nullptr || count == nullptr || capacity <= 0) return IPC_ERR;
  // On the heap because the caller chooses the capacity.
  std::unique_ptr<QZWCloudDeviceInfo_s[]> page(new QZWCloudDeviceInfo_s[(size_t)capacity]);
  memset(page.get(), 0, sizeof(QZWCloudDeviceInfo_s) * (size_t)capacity);
  int n = 0;
  int totalNum = 0;
  int current = 0;
  int r = cloud->OnGetDeviceListByPage(commId, page.get(), capacity, &n, &totalNum, &current);
  if (r != 0) return r;
  // The reported number is not relied on as an index limit: with capacity 20, 25 becomes 20 and -1
  // becomes 0, so neither page nor out is overrun.
  n = std::max(0, std::min(n, (int)capacity));
  for (int i = 0; i < n; ++i) FromCloudRecord(page[i], &out[i]);
  *count = n;
  // Passed on without the clamp, so it can be larger than count.
  if (total != nullptr) *total = totalNum;
  return IPC_OK;
}

int32_t RequestInfo(QZWCOMMHLCLOUD* cloud, const char* cloudDeviceId, RecordQueue* answers) {
  return cloud != nullptr ? cloud->GetDeviceInfo(cloudDeviceId, answers) : IPC_ERR;
}

int32_t ReadInfo(QZWCOMMHLCLOUD* cloud, int32_t commId, IPCCloudDeviceFields* out) {
  if (cloud == nullptr || out == nullptr) return IPC_ERR;
  std::unique_ptr<QZWCloudDeviceInfo_s> read(new QZWCloudDeviceInfo_s);
  memset(read.get(), 0, sizeof(*read));
  int r = cloud->OnGetDeviceInfo(commId, read.get());
  // out is written only after a good read; on failure it keeps what the caller had in it.
  if (r != 0) return r;
  FromCloudRecord(*read, out);
  return IPC_OK;
}

int32_t RequestStorageSupport(QZWCOMMHLCLOUD* cloud, const char* const* ids, int32_t count, RecordQueue* answers) {
  return cloud != nullptr ? cloud->CheckStorageSupport(ids, count, answers) : IPC_ERR;
}

int32_t ReadStorageSupport(QZWCOMMHLCLOUD* cloud, int32_t commId, IPCStorageSupportEntry* out, int32_t capacity,
                           int32_t* count) {
  if (count != nullptr) *count = 0;
  if (cloud == nullptr || out == nullptr || count == nullptr) return IPC_ERR;
  // The number of entries comes from the answer itself, not from the number of ids asked for,
  // hence the clamp to capacity.
  int n = cloud->GetGroupValueCount("deviceId", "statusList", commId, "checkStorageSupport");
  n = std::max(0, std::min(n, (int)capacity));
  for (int i = 0; i < n; ++i) {
    IPCStorageSupportEntry& e = out[i];
    memset(&e, 0, sizeof(e));
    int64_t reportTime = 0;
    // Read into buffers of the comm's own sizes and then copied with the entry's sizes, so the two
    // need not be equal.
    char version[QZW_CLOUD_STORAGE_VERSION_SIZE] = {};
    char id[QZW_CLOUD_DEVICE_ID_TEXT_SIZE] = {};
    // An entry that fails to read still takes its place with a nonzero errorCode, and the function
    // returns IPC_OK, so one bad entry does not cost the others.
    if (cloud->OnCheckStorageSupport(id, &e.isSupport, version, &reportTime, &e.errorCode, i, commId) != 0) {
      e.errorCode = e.errorCode != 0 ? e.errorCode : IPC_ERR;  // an entry that did not read is skipped
    }
    UtilCopyText(e.deviceId, sizeof(e.deviceId), id);
    UtilCopyText(e.storageVersion, sizeof(e.storageVersion), version);
  }
  *count = n;
  return IPC_OK;
}

int32_t RequestOfflineTimes(QZWCOMMHLCLOUD* cloud, const char* const* ids, int32_t count, RecordQueue* answers) {
  return cloud != nullptr ? cloud->GetLastOfflineTimeByDeviceList(ids, count, answers) : IPC_ERR;
}

int32_t ReadOfflineTimes(QZWCOMMHLCLOUD* cloud, int32_t commId, char (*times)[IPC_OFFLINE_TIME_SIZE], int32_t* codes,
                         int32_t capacity, int32_t* count) {
  // times is handed straight to the comm call, so its rows must have exactly the comm's text size;
  // otherwise each row after the first would be at the wrong offset.
  static_assert(IPC_OFFLINE_TIME_SIZE == QZW_CLOUD_OFFLINE_TIME_SIZE, "one offline-time text");
  if (count != nullptr) *count = 0;
  if (cloud == nullptr || times == nullptr || codes == nullptr || count == nullptr) return IPC_ERR;
  int n = 0;
  int r = cloud->OnGetLastOfflineTimeByDeviceList(commId, times, codes, capacity, &n);
  if (r != 0) return r;
  *count = std::max(0, std::min(n, (int)capacity));
  return IPC_OK;
}

int32_t RequestQrCode(QZWCOMMHLCLOUD* cloud, const char* cloudDeviceId, RecordQueue* answers) {
  return cloud != nullptr ? cloud->GetQRCodeByDeviceId(cloudDeviceId, answers) : IPC_ERR;
}

int32_t StoreQrCode(IPCAPPCONTEXT* context, int32_t* subCode, const char* cloudDeviceId, int32_t commId) {
  if (subCode != nullptr) *subCode = 0;
  if (context == nullptr) return IPC_ERR;
  int32_t status = 0;
  int32_t r = context->DoGetDeviceQrcode(&status, cloudDeviceId, commId);
  // Set whatever r is, because the caller keeps it as the sub-code next to a failing r.
  if (subCode != nullptr) *subCode = status;
  return r;
}

int32_t RequestAuthority(QZWCOMMHL* dm, const char* cloudDeviceId, RecordQueue* answers) {
  // The cast gives null for a null dm as well as for an object of another class, so both end as
  // IPC_ERR.
  QZWCOMMHLIPCDM* d = dynamic_cast<QZWCOMMHLIPCDM*>(dm);
  return d != nullptr ? d->GetAuthorityData(cloudDeviceId, answers) : IPC_ERR;
}

int32_t ReadAuthority(QZWCOMMHL* dm, int32_t commId, IPCAuthorityData* out) {
  QZWCOMMHLIPCDM* d = dynamic_cast<QZWCOMMHLIPCDM*>(dm);
  if (d == nullptr || out == nullptr) return IPC_ERR;
  // 132 kB: not on the executor thread's stack.
  std::unique_ptr<QZWDeviceAuthorityData_s> read(new QZWDeviceAuthorityData_s);
  memset(read.get(), 0, sizeof(*read));
  int r = d->OnGetAuthorityData(read.get(), commId);
  if (r != 0) return r;
  // Cleared only after a good read, so a failure leaves out untouched, and the channel entries
  // past addedCount are zero.
  memset(out, 0, sizeof(*out));
  UtilCopyText(out->version, sizeof(out->version), read->version);
  out->maxChannels = read->max_channels;
  out->reonboarding = read->reonboarding;
  int32_t n = std::max(0, std::min<int32_t>(read->chn_count, IPC_AUTHORITY_CHANNELS));
  // Stores the clamped number, so it matches the entries filled below even when the cloud reports
  // more than IPC_AUTHORITY_CHANNELS.
  out->addedCount = n;
  for (int32_t i = 0; i < n; ++i) {
    out->channelIds[i] = read->chn_id[i];
    UtilCopyText(out->channelNames[i], sizeof(out->channelNames[i]), read->chn_name[i]);
  }
  return IPC_OK;
}

}  // namespace IPCCloudDeviceCalls
