// The cloud-service context's records, lock and service lists.
#include "engine/context/cloud_service_context.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/requests/cloud_services/cloud_order_records.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "vms-libs/util/util_text_copy.h"

// Keeps the account's cloud service records in memory, sorted by kind, device and channel, and
// gives callers copies of them. The setters and getters take the lock and then go through the
// finders, which take none and make a missing record on first use. Product names come from the
// engine texts and, for service lists, also from the cloud. That fetch can block for seconds, so
// SetChannelServiceList completes the names first and only then lets StoreServiceList take the
// lock.
CloudServiceContext::CloudServiceContext() { UtilMutexCreate(&lock); }

// No other thread may still use the context here: the lock goes first, and the lists are emptied
// without it.
CloudServiceContext::~CloudServiceContext() {
  UtilMutexDestroy(&lock);
  // Each device record empties its channels, and each channel its lists.
  cloudStorageDevices.Clear();
  otherKindDevices.Clear();
  devsWithEventRecord.Clear();
  transferDevices.Clear();
  companyShareServices.Clear();
  validDevicesOfCompanyShare.clear();
  visitHistoryEvents.Clear();
  visitHistoryDates.Clear();
  accountService.services.Clear();
}

int32_t CloudServiceContext::Lock() { return UtilMutexLock(&lock) == 0 ? IPC_OK : IPC_ERR; }

int32_t CloudServiceContext::Unlock() { return UtilMutexUnlock(&lock) != 0 ? IPC_OK : IPC_ERR; }

// Searches the kind's list and appends a new record when the id is not there, so even a read can
// grow the list. The stored id is limited to its field, and an id has to fit there to be found
// again.
IPCDeviceCloudInfo_s* CloudServiceContext::FindDeviceCloudInfo(const char* deviceId, int32_t kind) {
  if (deviceId == nullptr) return nullptr;
  QZArrayList<IPCDeviceCloudInfo_s>& list = kind == CLOUD_SERVICE_STORAGE ? cloudStorageDevices : otherKindDevices;
  for (int32_t i = 0; i < list.Count(); i++)
    if (strcmp(list.Get(i)->deviceId, deviceId) == 0) return list.Get(i);
  IPCDeviceCloudInfo_s* record = new (std::nothrow) IPCDeviceCloudInfo_s();
  if (record == nullptr) return nullptr;
  UtilCopyText(record->deviceId, sizeof(record->deviceId), deviceId);
  if (list.Append(record) != 0) {
    // The list did not take the record, so it is still owned here.
    delete record;
    return nullptr;
  }
  return record;
}

// May make two records in one call, the device and then its channel. The channel number is
// compared as it is, negative ones included.
IPCChannelCloudInfo_s* CloudServiceContext::FindChannelCloudInfo(const char* deviceId, int32_t channel, int32_t kind) {
  IPCDeviceCloudInfo_s* device = FindDeviceCloudInfo(deviceId, kind);
  if (device == nullptr) return nullptr;
  for (int32_t i = 0; i < device->channels.Count(); i++)
    if (device->channels.Get(i)->channel == channel) return device->channels.Get(i);
  IPCChannelCloudInfo_s* record = new (std::nothrow) IPCChannelCloudInfo_s();
  if (record == nullptr) return nullptr;
  record->channel = channel;
  if (device->channels.Append(record) != 0) {
    delete record;
    return nullptr;
  }
  return record;
}

// For the account kind the device id and channel are ignored, so a null id is fine there and the
// result is never null. For other kinds a null id gives null.
IPCServiceHead* CloudServiceContext::FindServiceRecord(const char* deviceId, int32_t channel, int32_t kind) {
  if (kind == CLOUD_SERVICE_VIP_PREVIEW) return &accountService;
  return FindChannelCloudInfo(deviceId, channel, kind);
}

// With a text "Basic_12" and productId 12, the mark is at position 5, the number reads as 12 and
// "Basic" is copied. When nothing matches, outName keeps its content, and callers rely on that to
// keep a name they already have.
void CloudServiceContext::LookupProductName(char* outName, size_t size, int32_t productId) {
  if (outName == nullptr || size == 0) return;
  int32_t language = GetEngineMessageLanguage();
  for (int32_t n = IPC_PRODUCT_TEXT_FIRST; n <= IPC_PRODUCT_TEXT_LAST; n++) {
    const char* text = EngineMessageText(language, n);
    if (text == nullptr) continue;
    // "name_number": the name ends at the first underscore.
    const char* mark = strchr(text, '_');
    if (mark == nullptr || mark == text) continue;
    char* end = nullptr;
    long number = strtol(mark + 1, &end, 10);
    // No digits right after the first underscore means no match: "Basic_A_12" is skipped, because
    // the number is read from "A_12".
    if (end == mark + 1 || number != productId) continue;
    UtilCopyTextN(outName, size, text, static_cast<size_t>(mark - text));
    return;
  }
}

int32_t CloudServiceContext::FetchProductById(int32_t productId, QZWCloudServiceOrderItem_s* outProduct) {
  if (outProduct == nullptr || owner == nullptr) return IPC_ERR;
  // The cast gives null when the object is of another class, and the fetch then fails before
  // anything is sent.
  QZWCommHLCloudOrder* order = dynamic_cast<QZWCommHLCloudOrder*>(owner->GetCloudOrderComm());
  RecordQueue* queue = owner->GetCommOutQueue(1);
  if (order == nullptr || queue == nullptr) return IPC_ERR;
  int commId = order->GetProductById(productId, queue);
  if (commId <= 0) return IPC_ERR;
  QZMESSAGE message;
  int32_t value = 0;
  // Blocks the calling thread for up to 15000 ms, that is 15 seconds. Holding the context lock
  // here would stall its other users as long.
  if (IPCUtils::WaitForTaskResult(&value, static_cast<uint32_t>(commId), IPC_PRODUCT_FETCH_WAIT_MS, &message,
                                  queue) != 0)
    return IPC_ERR;
  return order->OnGetProductById(outProduct, commId) == 0 ? IPC_OK : IPC_ERR;
}

// Takes no lock, so set it before other threads fetch products. A null fetcher brings back
// FetchProductById; user is handed to the fetcher unchanged.
void CloudServiceContext::SetProductFetcher(ProductFetcher fetcher, void* user) {
  productFetcher = fetcher;
  productFetcherUser = user;
}

// A name that is already there counts as success without a fetch. Otherwise this may block as
// FetchProductById does, so it must not run under the lock.
int32_t CloudServiceContext::FillProductName(QZWCloudServiceInfo_s* info) {
  if (info == nullptr) return IPC_ERR;
  if (info->productName[0] != '\0') return IPC_OK;
  QZWCloudServiceOrderItem_s product{};
  int32_t fetched = productFetcher != nullptr ? productFetcher(info->productId, &product, productFetcherUser)
                                              : FetchProductById(info->productId, &product);
  if (fetched != 0) return IPC_ERR;
  // The source size bounds the read, so it stays within the product's field even without a
  // terminator.
  UtilCopyTextN(info->productName, sizeof(info->productName), product.productName, sizeof(product.productName));
  return IPC_OK;
}

int32_t CloudServiceContext::SetChannelServiceInfo(const char* deviceId, int32_t channel,
                                                   const QZWCloudServiceInfo_s* info, int64_t remainTime,
                                                   int64_t serviceEndTime, int32_t infoPresent, int32_t kind) {
  UtilMutexHold hold(&lock);
  IPCServiceHead* record = FindServiceRecord(deviceId, channel, kind);
  if (record == nullptr) return IPC_ERR;
  if (info != nullptr) {
    record->remainTime = remainTime;
    record->serviceEndTime = serviceEndTime;
    record->currentService = *info;
  }
  // Stored even when info is null; the times and the current service then keep their earlier
  // values.
  record->infoPresent = infoPresent;
  // Only the engine texts are asked, as the lock is held. A product they do not know keeps the
  // name that came with info.
  LookupProductName(record->currentService.productName, sizeof(record->currentService.productName),
                    record->currentService.productId);
  return IPC_OK;
}

int32_t CloudServiceContext::GetChannelServiceInfo(QZWCloudServiceInfo_s* outInfo, int64_t* outRemainTime,
                                                   int64_t* outServiceEndTime, int32_t* outInfoPresent,
                                                   const char* deviceId, int32_t channel, int32_t kind) {
  UtilMutexHold hold(&lock);
  // A channel of -1 reads the record of channel 0.
  IPCServiceHead* record = FindServiceRecord(deviceId, channel < 0 ? 0 : channel, kind);
  if (record == nullptr) return IPC_ERR;
  if (outInfo != nullptr) {
    *outInfo = record->currentService;
    // Set in the caller's copy only; the stored record is not changed.
    outInfo->isCurrent = 1;
  }
  if (outRemainTime != nullptr) *outRemainTime = record->remainTime;
  if (outServiceEndTime != nullptr) *outServiceEndTime = record->serviceEndTime;
  if (outInfoPresent != nullptr) *outInfoPresent = record->infoPresent;
  return IPC_OK;
}

int32_t CloudServiceContext::SetChannelServiceList(const char* deviceId, int32_t channel, int32_t total,
                                                   const QZWCloudServiceInfo_s* infos, int32_t count, int32_t clear,
                                                   int32_t kind) {
  // Names first, without the lock: a product the engine texts do not know
  // is asked of the cloud, which may take seconds, and every other user of
  // the context would wait that long behind the lock.
  std::vector<QZWCloudServiceInfo_s> named;
  // With no infos the list stays empty, but StoreServiceList still applies clear and total.
  if (infos != nullptr && count > 0) {
    named.assign(infos, infos + count);
    for (QZWCloudServiceInfo_s& info : named) {
      LookupProductName(info.productName, sizeof(info.productName), info.productId);
      info.serviceKind = kind;
      // A failed fetch is not an error for the list: the service is stored with its name left
      // empty.
      if (info.productName[0] == '\0') FillProductName(&info);
    }
  }
  return StoreServiceList(deviceId, channel, total, named, clear, kind);
}

int32_t CloudServiceContext::StoreServiceList(const char* deviceId, int32_t channel, int32_t total,
                                              const std::vector<QZWCloudServiceInfo_s>& named, int32_t clear,
                                              int32_t kind) {
  UtilMutexHold hold(&lock);
  IPCServiceHead* record = FindServiceRecord(deviceId, channel, kind);
  if (record == nullptr) return IPC_ERR;
  if (clear) {
    record->services.Clear();
    record->servicesLoaded = 0;
  }
  for (const QZWCloudServiceInfo_s& info : named) record->services.AppendCopy(info);
  // Adds up over the pages since the last clear: a first page of 20 with clear set and a second of
  // 5 without it give 25.
  record->servicesLoaded += static_cast<int32_t>(named.size());
  if (total != -1) record->servicesTotal = total;
  return IPC_OK;
}

int32_t CloudServiceContext::CopyChannelServiceList(std::vector<QZWCloudServiceInfo_s>* out, const char* deviceId,
                                                    int32_t channel, int32_t kind) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCServiceHead* record = FindServiceRecord(deviceId, channel, kind);
  if (record == nullptr) return IPC_ERR;
  for (int32_t i = 0; i < record->services.Count(); i++) {
    QZWCloudServiceInfo_s copy = *record->services.Get(i);
    // Worked out on each read against the current service, so a change of that service needs no
    // update of the list.
    copy.isCurrent = strncmp(copy.serviceId, record->currentService.serviceId, sizeof(copy.serviceId)) == 0;
    out->push_back(copy);
  }
  return IPC_OK;
}

// Calls the given finder under the lock. The field belongs to IPCServiceHead, which channel
// records derive from, so one template serves both finders. Its body is in this source file, so
// its callers belong here too.
template <typename Record, typename Value>
Value CloudServiceContext::ReadRecordField(Record* (CloudServiceContext::*find)(const char*, int32_t, int32_t),
                                           const char* deviceId, int32_t channel, int32_t kind,
                                           Value IPCServiceHead::*field) {
  UtilMutexHold hold(&lock);
  Record* record = (this->*find)(deviceId, channel, kind);
  return record != nullptr ? record->*field : 0;
}

// The number returned is servicesLoaded, a count of services rather than a status code.
int32_t CloudServiceContext::GetChannelServiceState(const char* deviceId, int32_t channel, int32_t kind) {
  return ReadRecordField(&CloudServiceContext::FindServiceRecord, deviceId, channel, kind,
                         &IPCServiceHead::servicesLoaded);
}

int32_t CloudServiceContext::GetChannelServiceTotal(const char* deviceId, int32_t channel, int32_t kind) {
  return ReadRecordField(&CloudServiceContext::FindServiceRecord, deviceId, channel, kind,
                         &IPCServiceHead::servicesTotal);
}

// The field lies inside currentService, which a member pointer of IPCServiceHead cannot name, so
// ReadRecordField does not fit here.
int32_t CloudServiceContext::GetChannelAvailPackageNum(const char* deviceId, int32_t channel, int32_t kind) {
  UtilMutexHold hold(&lock);
  IPCServiceHead* record = FindServiceRecord(deviceId, channel, kind);
  return record != nullptr ? record->currentService.availPackageNum : 0;
}

int64_t CloudServiceContext::GetChannelRemainTime(const char* deviceId, int32_t channel, int32_t kind) {
  return ReadRecordField(&CloudServiceContext::FindChannelCloudInfo, deviceId, channel, kind,
                         &IPCServiceHead::remainTime);
}

int64_t CloudServiceContext::GetChannelServiceEndTime(const char* deviceId, int32_t channel, int32_t kind) {
  return ReadRecordField(&CloudServiceContext::FindChannelCloudInfo, deviceId, channel, kind,
                         &IPCServiceHead::serviceEndTime);
}

int32_t CloudServiceContext::SetProbationState(int32_t value, int32_t kind) {
  UtilMutexHold hold(&lock);
  // GetProbationState must look up the same device id and channel, or it would read a different
  // record.
  IPCServiceHead* record = FindServiceRecord("", -1, kind);
  if (record == nullptr) return IPC_ERR;
  record->probationState = value;
  return IPC_OK;
}

int32_t CloudServiceContext::GetProbationState(int32_t kind) {
  UtilMutexHold hold(&lock);
  IPCServiceHead* record = FindServiceRecord("", -1, kind);
  return record != nullptr ? record->probationState : 0;
}

// Writes the device record's own field, which is separate from the one in each of its channels.
// Kind 4 also lands in a device record here, not in the account's.
int32_t CloudServiceContext::SetDeviceProbationState(const char* deviceId, int32_t value, int32_t kind) {
  UtilMutexHold hold(&lock);
  IPCDeviceCloudInfo_s* device = FindDeviceCloudInfo(deviceId, kind);
  if (device == nullptr) return IPC_ERR;
  device->probationState = value;
  return IPC_OK;
}

// Returns 0 for a null id and for a device seen for the first time, which gets an empty record by
// this read.
int32_t CloudServiceContext::GetDeviceProbationState(const char* deviceId, int32_t kind) {
  UtilMutexHold hold(&lock);
  IPCDeviceCloudInfo_s* device = FindDeviceCloudInfo(deviceId, kind);
  return device != nullptr ? device->probationState : 0;
}
