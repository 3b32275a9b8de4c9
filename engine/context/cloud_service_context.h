// CloudServiceContext: the engine's in-memory cache of what the value-added
// cloud services return for the logged-in account. Per device and channel:
// the current service and its list of services, the probation state, the
// cloud-storage event lists with their paging cursors and calendar; the
// account-wide service (VIP preview); the company-share services and their
// valid devices; the devices with event records and those that can take a
// transferred service; the visit history events and dates; the visit
// alarm's configuration and the visitors of its two comparison lists. Tasks fill it
// from the cloud-service replies and read it back for the next page
// request; nothing in it persists.
//
// The app context makes one at cloud login and frees it at logout and at
// Stop. Records are made on first use by any operation (so a getter of an
// id never stored makes an empty record, which reads as zero) and live
// until the context goes. Every list owns its records: what goes in is a
// heap copy, what comes out to a caller is a copy by value. A visitor, ring,
// voice, order, invoice or delivery that cannot be listed (memory ran out)
// makes its setter return -1; the records before it stay listed.
//
// Threads: tasks on the executor and handler threads and the request
// functions share it. The operations marked "locked" hold the context lock
// for their whole run; the lock is a binary semaphore, not re-entrant, so
// none of them is called while the caller holds Lock. The pointer getters
// and record finders take no lock: a caller that uses what they return
// while others may write holds Lock around the use. A product name that
// must be fetched from the cloud is fetched before the lock is taken, so
// no lock is held across that wait.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/requests/cloud_services/cloud_order_records.h"
#include "engine/requests/cloud_services/cloud_service_records.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/util_mutex.h"

class IPCAPPCONTEXT;
struct QZWCloudServiceOrderItem_s;

enum CloudServiceKind : int32_t {
  CLOUD_SERVICE_STORAGE = 0,      // per channel
  CLOUD_SERVICE_PAID_SHARE = 1,   // per channel
  CLOUD_SERVICE_VIP_PREVIEW = 4,  // once for the account
};

// A device id of a record: 64 characters and the terminator.
#define IPC_CLOUD_DEVICE_ID_BYTES 65
// A calendar or visit-history date: 15 characters and the terminator.
#define IPC_CLOUD_DATE_BYTES 16
// The leading characters that name a date's month in a calendar page.
#define IPC_CLOUD_DATE_MONTH_CHARS 6
// How long a product-name fetch waits for the cloud.
#define IPC_PRODUCT_FETCH_WAIT_MS 15000
// The engine texts that carry "name_productId".
#define IPC_PRODUCT_TEXT_FIRST 627
#define IPC_PRODUCT_TEXT_LAST 650

struct IPCCloudDate_s {
  char date[IPC_CLOUD_DATE_BYTES];
};
typedef IPCCloudDate_s IPCVisitHistoryDate_s;

// What a service record holds: the account's record is this alone.
struct IPCServiceHead {
  int32_t probationState = 0;
  int64_t remainTime = 0;
  int64_t serviceEndTime = 0;
  int32_t servicesLoaded = 0;  // appended since the list was last emptied
  int32_t servicesTotal = 0;   // as the server reported
  int32_t infoPresent = 0;
  QZWCloudServiceInfo_s currentService{};
  QZArrayList<QZWCloudServiceInfo_s> services;
};

struct IPCChannelCloudInfo_s : IPCServiceHead {
  int32_t channel = 0;
  int64_t byTimeCursor = 0;
  QZArrayList<QZWCloudStorageEvent_s> byTimeEvents;
  int64_t cloudStorageCursor = 0;
  QZArrayList<QZWCloudStorageEvent_s> cloudStorageEvents;
  QZArrayList<IPCCloudDate_s> calendarDates;
};

struct IPCDeviceCloudInfo_s {
  char deviceId[IPC_CLOUD_DEVICE_ID_BYTES] = {};
  int32_t probationState = 0;
  QZArrayList<IPCChannelCloudInfo_s> channels;
};

// The visit alarm of a camera's face service: on or off, and the
// comparison list (0 or 1) whose visitors raise it.
struct IPCVisitAlarmConfig_s {
  int32_t enabled = 0;
  int32_t comparisonType = 0;
};

// The comparison lists the context keeps visitors of: types 0 and 1.
#define IPC_VISITOR_COMPARISON_TYPES 2

class CloudServiceContext {
 public:
  CloudServiceContext();
  ~CloudServiceContext();
  CloudServiceContext(const CloudServiceContext&) = delete;
  CloudServiceContext& operator=(const CloudServiceContext&) = delete;

  void SetContext(IPCAPPCONTEXT* context) { owner = context; }
  IPCAPPCONTEXT* GetContext() const { return owner; }
  int32_t Lock();
  int32_t Unlock();

  // ---- service records (cloud_service_context.cpp); no lock ----
  // Kind 0 looks in the cloud-storage devices, any other kind in the
  // other-kind devices. Null only when memory ran out or the id is null.
  IPCDeviceCloudInfo_s* FindDeviceCloudInfo(const char* deviceId, int32_t kind);
  IPCChannelCloudInfo_s* FindChannelCloudInfo(const char* deviceId, int32_t channel, int32_t kind);
  // The account record for kind 4, else the channel record.
  IPCServiceHead* FindServiceRecord(const char* deviceId, int32_t channel, int32_t kind);

  // ---- services (locked; 0, or -1 when there is no record) ----
  int32_t SetChannelServiceInfo(const char* deviceId, int32_t channel, const QZWCloudServiceInfo_s* info,
                                int64_t remainTime, int64_t serviceEndTime, int32_t infoPresent, int32_t kind);
  // A channel below 0 counts as 0; the copy has its is-current flag 1. Any
  // output may be null.
  int32_t GetChannelServiceInfo(QZWCloudServiceInfo_s* outInfo, int64_t* outRemainTime, int64_t* outServiceEndTime,
                                int32_t* outInfoPresent, const char* deviceId, int32_t channel, int32_t kind);
  // clear empties the list first; a total of -1 leaves the stored total.
  // Each stored copy has its kind set and its product name from the engine
  // texts, or from the cloud when they do not know the product.
  int32_t SetChannelServiceList(const char* deviceId, int32_t channel, int32_t total,
                                const QZWCloudServiceInfo_s* infos, int32_t count, int32_t clear, int32_t kind);
  // Appends copies to out, is-current 1 for the current service's id.
  int32_t CopyChannelServiceList(std::vector<QZWCloudServiceInfo_s>* out, const char* deviceId, int32_t channel,
                                 int32_t kind);
  int32_t GetChannelServiceState(const char* deviceId, int32_t channel, int32_t kind);
  int32_t GetChannelServiceTotal(const char* deviceId, int32_t channel, int32_t kind);
  int32_t GetChannelAvailPackageNum(const char* deviceId, int32_t channel, int32_t kind);
  // These two read the channel record even for kind 4 (the other-kind
  // devices), not the account record.
  int64_t GetChannelRemainTime(const char* deviceId, int32_t channel, int32_t kind);
  int64_t GetChannelServiceEndTime(const char* deviceId, int32_t channel, int32_t kind);
  // Kind 4: the account record; other kinds: channel -1 of the device
  // with the empty id in that kind's list.
  int32_t SetProbationState(int32_t value, int32_t kind);
  int32_t GetProbationState(int32_t kind);
  int32_t SetDeviceProbationState(const char* deviceId, int32_t value, int32_t kind);
  int32_t GetDeviceProbationState(const char* deviceId, int32_t kind);

  // ---- products ----
  // The name of the first engine text 627..650 (current language) whose
  // number behind the first underscore is the product id, cut to size
  // bytes; out unchanged when none is. No lock.
  static void LookupProductName(char* outName, size_t size, int32_t productId);
  // Asks the cloud-order object for the product and waits for it
  // (IPC_PRODUCT_FETCH_WAIT_MS). 0, or -1 when it cannot be asked or does
  // not succeed. Never called under the lock.
  int32_t FetchProductById(int32_t productId, QZWCloudServiceOrderItem_s* outProduct);
  // When the info's product name is empty, fetches the product's name.
  int32_t FillProductName(QZWCloudServiceInfo_s* info);
  // Who fetches a product (FetchProductById unless set): 0 with the
  // product filled, or -1.
  typedef int32_t (*ProductFetcher)(int32_t productId, QZWCloudServiceOrderItem_s* outProduct, void* user);
  void SetProductFetcher(ProductFetcher fetcher, void* user);

  // ---- event lists (cloud_service_events.cpp) ----
  // Kind-0 channel record; clear first empties that list in every channel
  // of every cloud-storage device. Locked; 0.
  int32_t SetEventListByTime(const char* deviceId, int32_t channel, const QZWCloudStorageEvent_s* events,
                             int32_t count, int64_t cursor, int32_t clear);
  int32_t SetCloudStorageEventList(const char* deviceId, int32_t channel, const QZWCloudStorageEvent_s* events,
                                   int32_t count, int64_t cursor, int32_t clear);
  // No lock: for a caller that holds it (it sorts the list).
  QZArrayList<QZWCloudStorageEvent_s>* GetDayEventList(const char* deviceId, int32_t channel);
  // -1 when there is no record. No lock.
  int64_t GetDayEventListTime(const char* deviceId, int32_t channel);
  int64_t GetCloudStorageEventCursor(const char* deviceId, int32_t channel);
  // Locked; append copies; 0.
  int32_t CopyEventList(std::vector<QZWCloudStorageEvent_s>* out, const char* deviceId, int32_t channel);
  int32_t CopyCloudStorageEventList(std::vector<QZWCloudStorageEvent_s>* out, const char* deviceId, int32_t channel);
  int32_t CopyEventListInRange(std::vector<QZWCloudStorageEvent_s>* out, const char* deviceId, int32_t channel,
                               int64_t from, int64_t to);
  // Locked: index of the first event of that time stamp (copied out), or -1.
  int32_t FindEventByTime(QZWCloudStorageEvent_s* outEvent, const char* deviceId, int32_t channel, int64_t time,
                          int32_t whichList);
  int32_t GetVisitHistoryEvent(QZWCloudStorageEvent_s* outEvent, int64_t time);
  // source 0 the by-time events, 1 the visit history, else -1. Locked.
  int32_t FindEventAtTime(const char* deviceId, int32_t channel, int64_t time, QZWCloudStorageEvent_s* outEvent,
                          int32_t source);
  int32_t NextEvent(const char* deviceId, int32_t channel, int32_t index, QZWCloudStorageEvent_s* inOutEvent,
                    int32_t source, const void* clientTag);
  // Removes every event of the given stamps from both kind-0 lists. Locked; 0.
  int32_t RemoveCloudEvents(const char* deviceId, int32_t channel, const int64_t* timeStamps, int32_t count);
  // Ascending by time stamp over positions low..high (not stable).
  static int32_t SortEvents(QZArrayList<QZWCloudStorageEvent_s>* list, int32_t low, int32_t high);
  // A page of dates replaces the listed dates of its months. Locked; 0.
  int32_t SetEventCalendarDates(const char* deviceId, int32_t channel, const IPCCloudDate_s* dates, int32_t count);
  int32_t CopyEventCalendarDates(std::vector<IPCCloudDate_s>* out, const char* deviceId, int32_t channel);
  int32_t HasEventOnDate(const char* deviceId, int32_t channel, const char* date);
  int32_t SetVisitHistoryList(const QZWCloudStorageEvent_s* events, int32_t count, int32_t clear);
  int32_t SetVisitHistoryDates(const std::vector<std::string>& dates);
  int32_t HasVisitHistoryOnDate(const char* date);

  // ---- device and company-share lists (cloud_service_devices.cpp) ----
  int32_t SetDevsWithEventRecordList(const QZWCloudStorageDevsWithEventRecord_s* records, int32_t count,
                                     int32_t append);
  QZArrayList<QZWCloudStorageDevsWithEventRecord_s>* GetDevsWithEventRecordList() { return &devsWithEventRecord; }
  // Locked: a copy of the list for readers on other threads; its count.
  int32_t CopyDevsWithEventRecordList(std::vector<QZWCloudStorageDevsWithEventRecord_s>* out);
  int32_t SetDevEventRecordNum(const char* deviceId, int32_t channel, int32_t recordCount);
  int32_t SetDevsWithEventRecordState(int32_t state);
  int32_t GetDevsWithEventRecordState();
  // Leaves out devices that are online, bound (status 1) and not paused.
  int32_t SetDevicesForTransferList(const QZWCloudStorageDeviceForServiceTransfer_s* devices, int32_t count,
                                    int32_t append);
  QZArrayList<QZWCloudStorageDeviceForServiceTransfer_s>* GetDevicesForTransferList() { return &transferDevices; }
  int32_t SetDevicesForTransferTotal(int32_t total);
  int32_t GetDevicesForTransferTotal();
  int32_t SetCompanyShareServiceList(const QZWCompanyShareServiceInfo_s* services, int32_t count, int32_t clear);
  // -1 for a null list, else 0.
  int32_t CopyCompanyShareServiceList(std::vector<QZWCompanyShareServiceInfo_s>* out);
  int32_t GetCompanyShareServiceCount();
  int32_t SetCurCompanyShareService(const QZWCompanyShareServiceInfo_s* service);
  // Null while its state and device number are both 0.
  const QZWCompanyShareServiceInfo_s* GetCurCompanyShareService() const;
  // Entry i of a call maps (device id, channel) to base + i, base the
  // count after the optional clearing. The whole channel is part of the key.
  int32_t SetValidDevicesOfCompanyShare(const QZWCompanyShareDevice_s* entries, int32_t count, int32_t clear);
  // The stored position, or -1 when absent or the id is null. No lock.
  int32_t FindValidDeviceOfCompanyShare(const char* deviceId, int32_t channel);
  int32_t GetValidDeviceCount();
  int32_t SetNeedDisplayMall(int32_t flag);
  int32_t GetNeedDisplayMall();

  // ---- visit alarm and comparison lists (cloud_service_visitors.cpp) ----
  // Locked; 0.
  int32_t SetVisitAlarmComparisonType(int32_t type);
  // A copy of the configuration, read under the lock.
  IPCVisitAlarmConfig_s GetVisitAlarmConfig();
  // -1 (nothing changed, no lock taken) for a type other than 0 or 1, a
  // negative count or null visitors with a count; else, locked, the list
  // of that type is emptied when clear is set and copies of the visitors
  // are appended; 0.
  int32_t SetVisitorListForType(int32_t comparisonType, const QZWVisitor_s* visitors, int32_t count,
                                int32_t clear);
  // Appends copies of the list of that type to out, under the lock: 0, or
  // -1 for another type or a null out.
  int32_t GetVisitorListForType(int32_t comparisonType, std::vector<QZWVisitor_s>* out);
  // Both values of the visit alarm, or one of them. Locked; 0.
  int32_t SetVisitAlarmConfig(const IPCVisitAlarmConfig_s& config);
  int32_t SetVisitAlarmEnabled(int32_t enabled);

  // ---- visitors, ring history and voices (cloud_service_people.cpp,
  // cloud_service_rings.cpp, cloud_service_voices.cpp) ----
  // Every one of these holds the lock for its run and copies in and out,
  // so that no caller keeps a pointer into a list another thread changes.
  // The visitors (the visitor pages) and the history visitors (the visitors
  // of the visit history): clear empties the list first; each visitor
  // overwrites the listed one of its id in place, else is appended. Null
  // visitors store nothing. 0, or -1 for a negative count.
  int32_t MergeVisitorList(const QZWVisitor_s* visitors, int32_t count, int32_t clear);
  int32_t MergeHistoryVisitorList(const QZWVisitor_s* visitors, int32_t count, int32_t clear);
  // Appends copies to out: 0, or -1 for a null out.
  int32_t CopyVisitorList(std::vector<QZWVisitor_s>* out);
  int32_t CopyHistoryVisitorList(std::vector<QZWVisitor_s>* out);
  // The visitor last read on its own (getVisitorInfo); null ignored.
  int32_t SetVisitorInfo(const QZWVisitor_s* visitor);
  QZWVisitor_s GetVisitorInfo();
  // The listed visitor of that id: 0, or -1 for a null id or output or no
  // such visitor.
  int32_t GetVisitor(const char* visitorId, QZWVisitor_s* outVisitor);
  // The first listed visitor of each id takes the flag; 0, -1 for null ids.
  int32_t SetVisitorsWatched(int32_t watched, const char* const* visitorIds, int32_t count);
  // The first listed visitor of that id takes the comment, cut to its
  // field: 0, or -1 for a null argument or no such visitor.
  int32_t ModifyVisitorComment(const char* visitorId, const char* comment);

  // The doorbell's rings: clear empties the list first, copies appended
  // (null entries: nothing appended). 0, or -1 for a negative count.
  int32_t SetRingHistoryList(const QZWRingLog_s* entries, int32_t count, int32_t clear);
  int32_t ClearRingHistoryList();
  // Every ring of one of the stamps goes, the rest keep their order. 0, or
  // -1 (nothing removed) when the list's walk cannot be made.
  int32_t RemoveRingHistory(const int64_t* timeStamps, int32_t count);
  // The first ring of that stamp takes the text, cut to its field: 0, or
  // -1 for a null text or no such ring.
  int32_t SetRingHistoryText(int64_t timeStamp, const char* text);
  int32_t CopyRingHistoryList(std::vector<QZWRingLog_s>* out);

  // A voice overwrites the listed one of its file id whole, else is
  // appended: 0, or -1 for null.
  int32_t UpsertCloudVoice(const QZWCloudVoice_s* voice);
  // clear empties the list first; each voice is upserted. 0, -1 for a
  // negative count.
  int32_t SetCloudVoices(const QZWCloudVoice_s* voices, int32_t count, int32_t clear);
  // The first voice-entry list when first is not 0, else the second.
  int32_t SetCloudVoiceEntries(int32_t first, const QZWCloudVoiceEntry_s* entries, int32_t count, int32_t clear);
  int32_t CopyCloudVoiceEntryList(int32_t first, std::vector<QZWCloudVoiceEntry_s>* out);
  // 0, or -1 for a null argument or no voice of that file id.
  int32_t GetCloudVoice(const char* fileId, QZWCloudVoice_s* outVoice);
  int32_t CopyCloudVoices(std::vector<QZWCloudVoice_s>* out);
  // Appends copies of the visit-history entries to out: 0, -1 for null.
  int32_t CopyVisitHistoryList(std::vector<QZWCloudStorageEvent_s>* out);
  // Appends the visit-history dates to out: 0, -1 for null.
  int32_t CopyVisitHistoryDates(std::vector<std::string>* out);

  // The lists themselves, for a caller on the thread that fills them or
  // one holding the lock: no lock is taken and nothing changes. Every other
  // caller takes the copies above.
  QZArrayList<QZWRingLog_s>* GetRingLogList() { return &ringHistory; }
  QZArrayList<IPCVisitHistoryDate_s>* GetVisitHistoryDateList() { return &visitHistoryDates; }
  QZArrayList<QZWCloudStorageEvent_s>* GetCloudStorageEventList() { return &visitHistoryEvents; }
  QZArrayList<QZWVisitor_s>* GetVisitorList() { return &visitors; }
  QZArrayList<QZWVisitor_s>* GetHistoryVisitorList() { return &historyVisitors; }
  // Null for a type other than 0 or 1.
  QZArrayList<QZWVisitor_s>* GetVisitorListForType(int32_t comparisonType) {
    return comparisonType == 0 || comparisonType == 1 ? &visitorsOfType[comparisonType] : nullptr;
  }
  // The first voice-entry list when first is not 0, else the second.
  QZArrayList<QZWCloudVoiceEntry_s>* GetCloudVoiceEntryList(int32_t first) { return &voiceEntries[first != 0 ? 1 : 0]; }
  // Empties every visitor, ring and voice list and the current visitor (at
  // logout the context goes; this is for a task that starts over).
  int32_t ClearPeopleRingsAndVoices();

  // ---- the shop: orders, invoices, deliveries (cloud_service_shop.cpp) ----
  // Run by the shop tasks one at a time on the handler thread, without the
  // lock; another thread holds Lock around them. An order's key is its
  // order id, an invoice's its order id, a delivery's its id.
  // The state that removes orders instead of setting it.
  static constexpr int32_t kOrderStateRemoved = 140;
  // A copy with its lines' share flags set (see NormaliseOrderItems) goes
  // to the head of the list: 0, or -1 for null.
  int32_t AddOrder(const QZWCloudServiceOrderInfo_s* order);
  // Each order, normalised, takes the place of an older copy at the end.
  // -1 for null orders or a count below 1.
  int32_t MergeOrderList(const QZWCloudServiceOrderInfo_s* orders, int32_t count);
  // The listed order of that id overwritten whole, else appended as it is.
  int32_t UpdateOrder(const QZWCloudServiceOrderInfo_s* order);
  // The listed order of that id takes the payment data and pay type. 0.
  int32_t UpdateOrderPayInfo(const QZWCloudServiceOrderInfo_s* order);
  // Each listed order of those ids takes state (or is removed, once, for
  // kOrderStateRemoved). 0.
  int32_t UpdateOrderStates(int32_t state, const char* const* orderIds, int32_t count);
  // State 0 removes every order. 0.
  int32_t RemoveOrdersByState(int32_t state);
  // The id of the last listed order in that state (state 0: of any state;
  // "" when none): where the next page of that state starts. -1 for a null
  // output (or size 0).
  int32_t GetOrderNumber(char* outOrderId, size_t size, int32_t state);
  int32_t GetFirstOrder(QZWCloudServiceOrderInfo_s* outOrder);
  int32_t GetOrderByNumber(const char* orderId, QZWCloudServiceOrderInfo_s* outOrder);
  // Copies of the orders in that state (0 all): how many, -1 when none.
  int32_t CopyOrdersByState(std::vector<QZWCloudServiceOrderInfo_s>* out, int32_t state);
  // The payment data of the order of that id (the order's payment fields
  // only): 0, -1 when none.
  int32_t GetOrderPayInfo(const char* orderId, QZWCloudServiceOrderInfo_s* outPayInfo);
  // Share flags of the lines: the built-in storage plans 0, share plans 1,
  // any other product as the shop says (one synchronous fetch each; a
  // failed fetch keeps the reply's flag).
  void NormaliseOrderItems(QZWCloudServiceOrderInfo_s* order);
  // -1 for null invoices or a count below 1; clear empties the list first.
  int32_t SetInvoiceList(const QZWCloudServiceInvoice_s* invoices, int32_t count, int32_t clear);
  int32_t SetLatestInvoiceList(const QZWCloudServiceInvoice_s* invoices, int32_t count, int32_t clear);
  int32_t SetInvoiceSearchList(const QZWCloudServiceInvoice_s* invoices, int32_t count);
  void ClearInvoiceSearchList();
  // For each id the first invoice of that order id: the number copied, -1
  // for bad arguments.
  int32_t CopyInvoicesByOrderIds(const char* const* orderIds, int32_t count,
                                 std::vector<QZWCloudServiceInvoice_s>* out);
  int32_t GetLastInvoice(QZWCloudServiceInvoice_s* outInvoice);
  // The count copied, -1 for a null output or an empty list.
  int32_t CopyLatestInvoiceList(std::vector<QZWCloudServiceInvoice_s>* out);
  int32_t CopyInvoiceSearchList(std::vector<QZWCloudServiceInvoice_s>* out);
  // clear empties the list first; otherwise a delivery of a listed id
  // overwrites that entry. Null deliveries: -1 (the list emptied when
  // clear); a count below 1: -1.
  int32_t SetDeliveryList(const QZWCloudServiceDelivery_s* deliveries, int32_t count, int32_t clear);
  int32_t RemoveDelivery(int32_t deliveryId);
  int32_t GetDelivery(int32_t deliveryId, QZWCloudServiceDelivery_s* outDelivery);
  int32_t CopyDeliveryList(std::vector<QZWCloudServiceDelivery_s>* out);

 private:
  // One number of the (device, channel, kind) record that find looks up,
  // read under the lock; 0 when there is no such record.
  template <typename Record, typename Value>
  Value ReadRecordField(Record* (CloudServiceContext::*find)(const char*, int32_t, int32_t), const char* deviceId,
                        int32_t channel, int32_t kind, Value IPCServiceHead::*field);
  // The context's single numbers, written and read under the lock.
  int32_t StoreNumber(int32_t* field, int32_t value);
  int32_t LoadNumber(const int32_t* field);
  void ClearEventsOfAllChannels(int32_t whichList);
  QZArrayList<QZWCloudStorageEvent_s>* EventListOf(const char* deviceId, int32_t channel, int32_t source);
  int32_t StoreServiceList(const char* deviceId, int32_t channel, int32_t total,
                           const std::vector<QZWCloudServiceInfo_s>& named, int32_t clear, int32_t kind);

  IPCAPPCONTEXT* owner = nullptr;
  UtilMutex lock{};
  int32_t needDisplayMall = 0;
  QZArrayList<IPCDeviceCloudInfo_s> cloudStorageDevices;  // kind 0
  int32_t devsWithEventRecordState = 0;
  QZArrayList<QZWCloudStorageDevsWithEventRecord_s> devsWithEventRecord;
  QZArrayList<QZWCloudStorageDeviceForServiceTransfer_s> transferDevices;
  int32_t transferTotal = 0;
  QZArrayList<IPCDeviceCloudInfo_s> otherKindDevices;  // every kind but 0
  QZWCompanyShareServiceInfo_s curCompanyShareService{};
  QZArrayList<QZWCompanyShareServiceInfo_s> companyShareServices;
  std::map<std::pair<std::string, int32_t>, int32_t> validDevicesOfCompanyShare;
  QZArrayList<QZWCloudStorageEvent_s> visitHistoryEvents;
  QZArrayList<IPCVisitHistoryDate_s> visitHistoryDates;
  IPCServiceHead accountService;  // kind 4
  IPCVisitAlarmConfig_s visitAlarm;
  QZArrayList<QZWVisitor_s> visitorsOfType[IPC_VISITOR_COMPARISON_TYPES];
  // Visitors, rings and voices (cloud_service_people.cpp and beside it).
  QZArrayList<QZWVisitor_s> visitors;
  QZArrayList<QZWVisitor_s> historyVisitors;
  QZWVisitor_s currentVisitor{};
  QZArrayList<QZWRingLog_s> ringHistory;
  QZArrayList<QZWCloudVoice_s> cloudVoices;
  QZArrayList<QZWCloudVoiceEntry_s> voiceEntries[2];  // [0] the second list, [1] the first
  ProductFetcher productFetcher = nullptr;
  void* productFetcherUser = nullptr;
  // The shop (cloud_service_shop.cpp).
  QZArrayList<QZWCloudServiceOrderInfo_s> orders;
  QZArrayList<QZWCloudServiceInvoice_s> invoices;
  QZArrayList<QZWCloudServiceInvoice_s> latestInvoices;
  QZArrayList<QZWCloudServiceInvoice_s> invoiceSearch;
  QZArrayList<QZWCloudServiceDelivery_s> deliveries;
};
