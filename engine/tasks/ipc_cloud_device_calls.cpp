// The cloud requests of the cloud device list tasks (see the header).
#include "engine/tasks/ipc_cloud_device_calls.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/qzwcommhlcloud.h"
#include "engine/requests/qzwcommhlipcdm.h"
#include "vms-libs/util/util_text_copy.h"

namespace IPCCloudDeviceCalls {

int32_t RequestPage(QZWCOMMHLCLOUD* cloud, int32_t index, int32_t limit, RecordQueue* answers) {
  (void)cloud;
  (void)index;
  (void)limit;
  (void)answers;
  return IPC_ERR;
}

int32_t ReadPage(QZWCOMMHLCLOUD* cloud, int32_t commId, IPCCloudDeviceFields* out, int32_t capacity,
                 int32_t* count, int32_t* total) {
  (void)cloud;
  (void)commId;
  (void)out;
  (void)capacity;
  // Both counts are cleared before the failure is returned, so a caller that loops up to them
  // reads no entry of out.
  if (count != nullptr) *count = 0;
  if (total != nullptr) *total = 0;
  return IPC_ERR;
}

int32_t RequestInfo(QZWCOMMHLCLOUD* cloud, const char* cloudDeviceId, RecordQueue* answers) {
  (void)cloud;
  (void)cloudDeviceId;
  (void)answers;
  return IPC_ERR;
}

int32_t ReadInfo(QZWCOMMHLCLOUD* cloud, int32_t commId, IPCCloudDeviceFields* out) {
  (void)cloud;
  (void)commId;
  (void)out;
  return IPC_ERR;
}

int32_t RequestStorageSupport(QZWCOMMHLCLOUD* cloud, const char* const* ids, int32_t count, RecordQueue* answers) {
  (void)cloud;
  (void)ids;
  (void)count;
  (void)answers;
  return IPC_ERR;
}

int32_t ReadStorageSupport(QZWCOMMHLCLOUD* cloud, int32_t commId, IPCStorageSupportEntry* out, int32_t capacity,
                           int32_t* count) {
  (void)cloud;
  (void)commId;
  (void)out;
  (void)capacity;
  if (count != nullptr) *count = 0;
  return IPC_ERR;
}

int32_t RequestOfflineTimes(QZWCOMMHLCLOUD* cloud, const char* const* ids, int32_t count, RecordQueue* answers) {
  (void)cloud;
  (void)ids;
  (void)count;
  (void)answers;
  return IPC_ERR;
}

int32_t ReadOfflineTimes(QZWCOMMHLCLOUD* cloud, int32_t commId, char (*times)[IPC_OFFLINE_TIME_SIZE], int32_t* codes,
                         int32_t capacity, int32_t* count) {
  (void)cloud;
  (void)commId;
  (void)times;
  (void)codes;
  (void)capacity;
  // The count is the only output written here; times and codes keep what the caller had in them.
  if (count != nullptr) *count = 0;
  return IPC_ERR;
}

int32_t RequestQrCode(QZWCOMMHLCLOUD* cloud, const char* cloudDeviceId, RecordQueue* answers) {
  (void)cloud;
  (void)cloudDeviceId;
  (void)answers;
  return IPC_ERR;
}

int32_t StoreQrCode(IPCAPPCONTEXT* context, int32_t* subCode, const char* cloudDeviceId, int32_t commId) {
  (void)context;
  (void)cloudDeviceId;
  (void)commId;
  // Cleared so that the caller does not report a sub-code left from an earlier call next to this
  // result.
  if (subCode != nullptr) *subCode = 0;
  return IPC_ERR;
}

int32_t RequestAuthority(QZWCOMMHL* dm, const char* cloudDeviceId, RecordQueue* answers) {
  // The cast gives null for a null object as well as for one of another type, so one test covers
  // both and the caller gets IPC_ERR in place of a request id.
  QZWCOMMHLIPCDM* d = dynamic_cast<QZWCOMMHLIPCDM*>(dm);
  return d != nullptr ? d->GetAuthorityData(cloudDeviceId, answers) : IPC_ERR;
}

// Reads the reply into a private buffer first and fills out only once that has succeeded. On every
// error return out is unchanged, so the caller must look at the return value before using it.
int32_t ReadAuthority(QZWCOMMHL* dm, int32_t commId, IPCAuthorityData* out) {
  QZWCOMMHLIPCDM* d = dynamic_cast<QZWCOMMHLIPCDM*>(dm);
  if (d == nullptr || out == nullptr) return IPC_ERR;
  // 132 kB: not on the executor thread's stack.
  std::unique_ptr<QZWDeviceAuthorityData_s> read(new QZWDeviceAuthorityData_s);
  // Plain new leaves the buffer's plain fields unset; zeroing makes whatever the reader does not
  // fill come out as 0 or empty text.
  memset(read.get(), 0, sizeof(*read));
  int r = d->OnGetAuthorityData(read.get(), commId);
  if (r != 0) return r;
  // Clears what an earlier read left, so that the channel entries from addedCount on are zero and
  // not old channels.
  memset(out, 0, sizeof(*out));
  UtilCopyText(out->version, sizeof(out->version), read->version);
  out->maxChannels = read->max_channels;
  out->reonboarding = read->reonboarding;
  // The count comes from the reply and bounds the writes into out's arrays, so it is clamped to
  // them: -3 becomes 0, and IPC_AUTHORITY_CHANNELS + 5 becomes IPC_AUTHORITY_CHANNELS. addedCount
  // holds the clamped value, so it always matches the entries copied below.
  int32_t n = std::max(0, std::min<int32_t>(read->chn_count, IPC_AUTHORITY_CHANNELS));
  out->addedCount = n;
  for (int32_t i = 0; i < n; ++i) {
    out->channelIds[i] = read->chn_id[i];
    UtilCopyText(out->channelNames[i], sizeof(out->channelNames[i]), read->chn_name[i]);
  }
  return IPC_OK;
}

}  // namespace IPCCloudDeviceCalls
