// The cloud-service context's device lists and company-share services.
#include "engine/context/cloud_service_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The map key of a device channel: the id text (read no further than its
// field) and the whole channel number, so that channels 1 and 257 of one
// device stay two entries.
std::pair<std::string, int32_t> DeviceChannelKey(const char* deviceId, size_t limit, int32_t channel) {
  // strnlen stops at the limit, so an id that fills its whole field without a terminator is still
  // read correctly.
  return {std::string(deviceId, strnlen(deviceId, limit)), channel};
}

// With the lock held: empties list unless keep, then copies the records in
// (AppendCopy frees a copy the list refuses). Null records add nothing.
template <typename Record>
void FillList(QZArrayList<Record>* list, const Record* records, int32_t count, bool keep) {
  // Clearing comes before the null test, so null records with keep false is the way to empty a
  // list. With keep true the same call changes nothing.
  if (!keep) list->Clear();
  if (records == nullptr) return;
  for (int32_t i = 0; i < count; i++) list->AppendCopy(records[i]);
}

}  // namespace

// A nonzero append keeps the records already held and adds the new ones after them, as for a
// second page. Zero starts the list over.
int32_t CloudServiceContext::SetDevsWithEventRecordList(const QZWCloudStorageDevsWithEventRecord_s* records,
                                                        int32_t count, int32_t append) {
  UtilMutexHold hold(&lock);
  FillList(&devsWithEventRecord, records, count, append != 0);
  return IPC_OK;
}

// Unlike CopyCompanyShareServiceList, this replaces what out held. It returns the number of
// records copied, so 0 means an empty list, while a null out gives IPC_ERR.
int32_t CloudServiceContext::CopyDevsWithEventRecordList(std::vector<QZWCloudStorageDevsWithEventRecord_s>* out) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  out->clear();
  for (int32_t i = 0; i < devsWithEventRecord.Count(); i++) out->push_back(*devsWithEventRecord.Get(i));
  return (int32_t)out->size();
}

// Updates the count in place in the first record that matches both id and channel. A device
// channel that is not listed is not added, and the call still returns IPC_OK.
int32_t CloudServiceContext::SetDevEventRecordNum(const char* deviceId, int32_t channel, int32_t recordCount) {
  if (deviceId == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  for (int32_t i = 0; i < devsWithEventRecord.Count(); i++) {
    QZWCloudStorageDevsWithEventRecord_s* entry = devsWithEventRecord.Get(i);
    // The compare is bounded by the size of the record's id field, so a stored id without a
    // terminator does not lead the read past the field.
    if (entry->channelId == channel && strncmp(entry->deviceId, deviceId, sizeof(entry->deviceId)) == 0) {
      entry->eventRecordNum = recordCount;
      break;
    }
  }
  return IPC_OK;
}

// The field must be a member of this context, because the context's lock is what guards it. The
// one-number setters pass the member's address, and the member itself is touched only once the
// lock is held.
int32_t CloudServiceContext::StoreNumber(int32_t* field, int32_t value) {
  UtilMutexHold hold(&lock);
  *field = value;
  return IPC_OK;
}

int32_t CloudServiceContext::LoadNumber(const int32_t* field) {
  UtilMutexHold hold(&lock);
  // The value is copied out before hold is destroyed, so the read itself stays under the lock.
  return *field;
}

int32_t CloudServiceContext::SetDevsWithEventRecordState(int32_t state) {
  return StoreNumber(&devsWithEventRecordState, state);
}

int32_t CloudServiceContext::GetDevsWithEventRecordState() { return LoadNumber(&devsWithEventRecordState); }

int32_t CloudServiceContext::SetDevicesForTransferList(const QZWCloudStorageDeviceForServiceTransfer_s* devices,
                                                       int32_t count, int32_t append) {
  UtilMutexHold hold(&lock);
  if (!append) transferDevices.Clear();
  if (devices == nullptr) return IPC_OK;
  for (int32_t i = 0; i < count; i++) {
    // All three conditions must hold to drop a device. One that is online with boundStatus 1 and
    // isPause 1 is kept, and so is any offline device. The stored list can therefore be shorter
    // than count.
    const QZWCloudStorageDeviceForServiceTransfer_s& d = devices[i];
    // A device that runs its own service now cannot take another.
    if (d.isOnline && d.boundStatus == 1 && d.isPause != 1) continue;
    transferDevices.AppendCopy(d);
  }
  return IPC_OK;
}

// The total is stored as given and is independent of the list: SetDevicesForTransferList filters
// devices out but does not adjust this number.
int32_t CloudServiceContext::SetDevicesForTransferTotal(int32_t total) { return StoreNumber(&transferTotal, total); }

int32_t CloudServiceContext::GetDevicesForTransferTotal() { return LoadNumber(&transferTotal); }

int32_t CloudServiceContext::SetCompanyShareServiceList(const QZWCompanyShareServiceInfo_s* services, int32_t count,
                                                        int32_t clear) {
  UtilMutexHold hold(&lock);
  // The flag has the opposite sense of append in SetDevsWithEventRecordList: here nonzero empties
  // the list, so it is inverted to give keep.
  FillList(&companyShareServices, services, count, clear == 0);
  return IPC_OK;
}

int32_t CloudServiceContext::CopyCompanyShareServiceList(std::vector<QZWCompanyShareServiceInfo_s>* out) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  // Records go after whatever out already holds, so a caller that wants only this list must pass
  // an empty vector.
  for (int32_t i = 0; i < companyShareServices.Count(); i++) out->push_back(*companyShareServices.Get(i));
  return IPC_OK;
}

int32_t CloudServiceContext::GetCompanyShareServiceCount() {
  UtilMutexHold hold(&lock);
  return companyShareServices.Count();
}

int32_t CloudServiceContext::SetCurCompanyShareService(const QZWCompanyShareServiceInfo_s* service) {
  // Null leaves the current service as it was; it does not reset it.
  if (service == nullptr) return IPC_OK;
  UtilMutexHold hold(&lock);
  curCompanyShareService = *service;
  return IPC_OK;
}

// A record with both state and deviceNum zero counts as no service and yields null; state 0 with
// deviceNum 3 is still returned. The pointer refers to the context's own member, so a later
// SetCurCompanyShareService changes what the caller sees through it.
const QZWCompanyShareServiceInfo_s* CloudServiceContext::GetCurCompanyShareService() const {
  if (curCompanyShareService.state == 0 && curCompanyShareService.deviceNum == 0) return nullptr;
  return &curCompanyShareService;
}

int32_t CloudServiceContext::SetValidDevicesOfCompanyShare(const QZWCompanyShareDevice_s* entries, int32_t count,
                                                           int32_t clear) {
  UtilMutexHold hold(&lock);
  if (clear) validDevicesOfCompanyShare.clear();
  if (entries == nullptr) return IPC_OK;
  // Indexes continue over appended pages. With three entries already in the map, the first entry
  // of the next page gets 3 and the second 4; after a clear the numbering starts again at 0.
  int32_t base = static_cast<int32_t>(validDevicesOfCompanyShare.size());
  for (int32_t i = 0; i < count; i++) {
    validDevicesOfCompanyShare[DeviceChannelKey(entries[i].deviceId, sizeof(entries[i].deviceId),
                                                entries[i].channelId)] = base + i;
  }
  return IPC_OK;
}

// Returns the index stored by SetValidDevicesOfCompanyShare, or -1 for a null id or an unlisted
// channel. Both sides must build the key through DeviceChannelKey, or lookups would miss.
int32_t CloudServiceContext::FindValidDeviceOfCompanyShare(const char* deviceId, int32_t channel) {
  if (deviceId == nullptr) return -1;
  auto found = validDevicesOfCompanyShare.find(DeviceChannelKey(deviceId, QZW_SERVICE_DEVICE_ID_BYTES, channel));
  return found != validDevicesOfCompanyShare.end() ? found->second : -1;
}

// Counts distinct pairs of id and channel: two channels of one device count as two, the same
// channel given twice as one.
int32_t CloudServiceContext::GetValidDeviceCount() {
  UtilMutexHold hold(&lock);
  return static_cast<int32_t>(validDevicesOfCompanyShare.size());
}

int32_t CloudServiceContext::SetNeedDisplayMall(int32_t flag) { return StoreNumber(&needDisplayMall, flag); }

int32_t CloudServiceContext::GetNeedDisplayMall() { return LoadNumber(&needDisplayMall); }
