// The reply readers of the company share requests. A record is said once as
// a list of fields (key, kind, place); one reader walks a reply's fields into
// a record, and one walks a reply's list into the caller's records, never
// more than the caller's capacity however long the list is.
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

enum CompanyFieldKind {
  FIELD_INT,      // int32_t
  FIELD_LONG,     // int64_t sent as a number
  FIELD_DECIMAL,  // int64_t sent as decimal text
  FIELD_TEXT,     // a text cut to its field
  FIELD_ID,       // an id: of no use cut, so copied whole or not at all
};

struct CompanyField {
  const char* key;
  int kind;  // CompanyFieldKind
  size_t offset;
  size_t size;  // texts: the field's bytes
};

#define INT_FIELD(T, key) \
  { #key, FIELD_INT, offsetof(T, key), 0 }
#define LONG_FIELD(T, key, kind) \
  { #key, kind, offsetof(T, key), 0 }
#define TEXT_FIELD(T, key, kind) \
  { #key, kind, offsetof(T, key), sizeof(T::key) }

using Service = QZWCompanyShareServiceInfo_s;
using Device = QZWSimpleDeviceResult_s;

// A service's fields in the order of the record; a list entry carries the
// first kServiceListFields of them, the current service all.
const CompanyField kServiceFields[] = {
    INT_FIELD(Service, state),
    TEXT_FIELD(Service, serviceId, FIELD_ID),
    INT_FIELD(Service, productId),
    INT_FIELD(Service, serviceDuration),
    TEXT_FIELD(Service, serviceDurationUnit, FIELD_TEXT),
    INT_FIELD(Service, deviceNum),
    INT_FIELD(Service, shareUserNum),
    INT_FIELD(Service, watchUserNum),
    LONG_FIELD(Service, startTimestamp, FIELD_DECIMAL),
    LONG_FIELD(Service, endTimestamp, FIELD_DECIMAL),
    LONG_FIELD(Service, serviceEndTimestamp, FIELD_DECIMAL),
    LONG_FIELD(Service, remainTime, FIELD_LONG),
    INT_FIELD(Service, availPackageNum),
};
const int kServiceFieldCount = static_cast<int>(sizeof(kServiceFields) / sizeof(kServiceFields[0]));
const int kServiceListFields = 10;

// A device channel and its result; a page of devices carries the first two.
const CompanyField kDeviceFields[] = {
    TEXT_FIELD(Device, deviceId, FIELD_ID),
    INT_FIELD(Device, channelId),
    INT_FIELD(Device, errorCode),
};
const int kDeviceFieldCount = static_cast<int>(sizeof(kDeviceFields) / sizeof(kDeviceFields[0]));
const int kDevicePageFields = 2;

#undef INT_FIELD
#undef LONG_FIELD
#undef TEXT_FIELD

// A list of a reply: its comm and group, the key whose values count the
// entries, and the fields of an entry. A gated list reads an entry's other
// fields only when its first (the state) was read and is not 0.
struct CompanyList {
  const char* comm;
  const char* group;
  const char* countKey;
  const CompanyField* fields;
  int fieldCount;
  bool gated;
};

const CompanyList kServiceList = {"getCompanyServiceListByPage", "serviceList", "serviceId", kServiceFields,
                                  kServiceListFields, true};
const CompanyList kDevicePage = {"getDeviceListByPage", "deviceList", "deviceId", kDeviceFields, kDevicePageFields,
                                 false};
const CompanyList kAddResults = {"addDevice", "addResults", "deviceId", kDeviceFields, kDeviceFieldCount, false};
const CompanyList kDeleteResults = {"deleteDevice", "deleteResults", "deviceId", kDeviceFields, kDeviceFieldCount,
                                    false};

const char kServiceInfoComm[] = "getCompanyServiceInfo";
const char kInServiceComm[] = "isDeviceInCompanyService";

// Decimal text into out: the empty text is 0; a text that is no number (or
// none that fits) fails and leaves out as it was.
int ParseCompanyDecimal(const std::string& text, int64_t* out) {
  if (text.empty()) {
    *out = 0;
    return 0;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return -1;
  *out = static_cast<int64_t>(v);
  return 0;
}

// One field of a reply's top level (group null) or of row row of group
// into record: 0, or -1 with the field untouched.
int ReadField(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
              const CompanyField& f, void* record) {
  char* at = static_cast<char*>(record) + f.offset;
  if (f.kind == FIELD_INT) {
    int32_t v = 0;
    if (CloudGetReplyInt(engine, commId, comm, group, row, f.key, &v) != 0) return -1;
    *reinterpret_cast<int32_t*>(at) = v;
    return 0;
  }
  if (f.kind == FIELD_LONG) {
    int64_t v = 0;
    const int r = group == nullptr ? engine->GetValueLong(&v, f.key, commId, comm)
                                   : engine->GetGroupValueLongAt(&v, row, f.key, group, commId, comm);
    if (r != 0) return -1;
    *reinterpret_cast<int64_t*>(at) = v;
    return 0;
  }
  std::string text;
  if (CloudGetReplyText(engine, commId, comm, group, row, f.key, &text) != 0) return -1;
  if (f.kind == FIELD_DECIMAL) return ParseCompanyDecimal(text, reinterpret_cast<int64_t*>(at));
  if (f.kind == FIELD_ID) return CloudCopyWhole(at, f.size, text) ? 0 : -1;
  UtilCopyText(at, f.size, text.c_str());
  return 0;
}

// Fields first .. last - 1 into record: the OR of the reads.
int ReadFields(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
               const CompanyField* fields, int first, int last, void* record) {
  int r = 0;
  for (int i = first; i < last; ++i) r |= ReadField(engine, commId, comm, group, row, fields[i], record);
  return r;
}

// Entry i of the list into the i-th record of stride bytes: the OR of the
// reads; a gated entry whose state is unread or 0 keeps its other fields.
int ReadListEntry(QZWCOMMUNICATION* engine, int commId, const CompanyList& list, int i, void* record) {
  if (!list.gated) return ReadFields(engine, commId, list.comm, list.group, i, list.fields, 0, list.fieldCount, record);
  int r = ReadField(engine, commId, list.comm, list.group, i, list.fields[0], record);
  if (r != 0) return r;
  if (*reinterpret_cast<const int32_t*>(static_cast<const char*>(record) + list.fields[0].offset) == 0) return 0;
  return ReadFields(engine, commId, list.comm, list.group, i, list.fields, 1, list.fieldCount, record);
}

// The entries the list holds, within capacity.
int ListedWithin(QZWCOMMUNICATION* engine, int commId, const CompanyList& list, int capacity) {
  int listed = engine->GetGroupValueCount(list.countKey, list.group, commId, list.comm);
  if (listed < 0) listed = 0;
  return listed < capacity ? listed : capacity;
}

// A page reader: the total, then the listed entries within capacity into
// records (stride bytes each) and their number into *count when given.
int ReadPage(QZWCOMMUNICATION* engine, int commId, const CompanyList& list, int* total, void* records,
             size_t stride, int capacity, int* count) {
  if (engine == nullptr || total == nullptr || records == nullptr || capacity < 0) return -1;
  int r = CloudGetReplyInt(engine, commId, list.comm, nullptr, -1, "total", total) == 0 ? 0 : -1;
  const int n = ListedWithin(engine, commId, list, capacity);
  if (count != nullptr) *count = n;
  for (int i = 0; i < n; ++i) r |= ReadListEntry(engine, commId, list, i, static_cast<char*>(records) + i * stride);
  return r;
}

// The results of count devices sent: entries the reply lists, up to count.
int ReadResults(QZWCOMMUNICATION* engine, int commId, const CompanyList& list, Device* records, int count) {
  if (engine == nullptr || records == nullptr) return -1;
  for (int i = 0; i < count; ++i) ReadListEntry(engine, commId, list, i, &records[i]);
  return 0;
}

}  // namespace

int QZWCommHLCloudService::OnGetCompanyServiceInfo(QZWCompanyShareServiceInfo_s* record, int commId) {
  if (record == nullptr || pComm == nullptr) return -1;
  const int r = ReadField(pComm, commId, kServiceInfoComm, nullptr, -1, kServiceFields[0], record);
  if (r != 0) return r;
  ReadFields(pComm, commId, kServiceInfoComm, nullptr, -1, kServiceFields, 1, kServiceFieldCount, record);
  return 0;
}

int QZWCommHLCloudService::OnGetCompanyServiceListByPage(int* total, QZWCompanyShareServiceInfo_s* records,
                                                         int capacity, int* count, int commId) {
  return ReadPage(pComm, commId, kServiceList, total, records, sizeof(*records), capacity, count);
}

int QZWCommHLCloudService::OnGetDeviceListByPage(int* total, QZWSimpleDeviceResult_s* records, int capacity,
                                                 int* count, int commId) {
  return ReadPage(pComm, commId, kDevicePage, total, records, sizeof(*records), capacity, count);
}

int QZWCommHLCloudService::OnAddDevice(QZWSimpleDeviceResult_s* records, int count, int commId) {
  return ReadResults(pComm, commId, kAddResults, records, count);
}

int QZWCommHLCloudService::OnDeleteDevice(QZWSimpleDeviceResult_s* records, int count, int commId) {
  return ReadResults(pComm, commId, kDeleteResults, records, count);
}

int QZWCommHLCloudService::OnIsDeviceInCompanyService(int* inService, int commId) {
  if (inService == nullptr || pComm == nullptr) return -1;
  int32_t v = 0;
  if (CloudGetReplyInt(pComm, commId, kInServiceComm, nullptr, -1, "isInCompanyService", &v) != 0) return -1;
  *inService = v != 0 ? 1 : 0;
  return 0;
}
