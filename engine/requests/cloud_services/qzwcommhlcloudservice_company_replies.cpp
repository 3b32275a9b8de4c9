// The reply readers of the company share requests. A record is said once as
// a list of fields (key, kind, place); one reader walks a reply's fields into
// a record, and one walks a reply's list into the caller's records, never
// more than the caller's capacity however long the list is.
#include "engine/comm/qzwcomm.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

enum CompanyFieldKindOf {
  COMPANY_FIELD_INT,      // int32_t
  COMPANY_FIELD_LONG,     // int64_t sent as a number
  COMPANY_FIELD_DECIMAL,  // int64_t sent as decimal text
  COMPANY_FIELD_TEXT,     // a text cut to its field
  COMPANY_FIELD_ID,       // an id: of no use cut, so copied whole or not at all
};

struct CompanyField {
  const char* key;
  int kind;  // CompanyFieldKindOf
  size_t offset;
  size_t size;  // texts: the field's bytes
};

#define COMPANY_INT_FIELD(T, key) \
  { #key, COMPANY_FIELD_INT, offsetof(T, key), 0 }
#define COMPANY_LONG_FIELD(T, key, kind) \
  { #key, kind, offsetof(T, key), 0 }
#define COMPANY_TEXT_FIELD(T, key, kind) \
  { #key, kind, offsetof(T, key), sizeof(T::key) }

using CompanyService = QZWCompanyShareServiceInfo_s;
using CompanyDevice = QZWSimpleDeviceResult_s;

// A service's fields in the order of the record; a list entry carries the
// first kCompanyServiceListFields of them, the current service all.
const CompanyField kCompanyServiceFields[] = {
    COMPANY_INT_FIELD(CompanyService, state),
    COMPANY_TEXT_FIELD(CompanyService, serviceId, COMPANY_FIELD_ID),
    COMPANY_INT_FIELD(CompanyService, productId),
    COMPANY_INT_FIELD(CompanyService, serviceDuration),
    COMPANY_TEXT_FIELD(CompanyService, serviceDurationUnit, COMPANY_FIELD_TEXT),
    COMPANY_INT_FIELD(CompanyService, deviceNum),
    COMPANY_INT_FIELD(CompanyService, shareUserNum),
    COMPANY_INT_FIELD(CompanyService, watchUserNum),
    COMPANY_LONG_FIELD(CompanyService, startTimestamp, COMPANY_FIELD_DECIMAL),
    COMPANY_LONG_FIELD(CompanyService, endTimestamp, COMPANY_FIELD_DECIMAL),
    COMPANY_LONG_FIELD(CompanyService, serviceEndTimestamp, COMPANY_FIELD_DECIMAL),
    COMPANY_LONG_FIELD(CompanyService, remainTime, COMPANY_FIELD_LONG),
    COMPANY_INT_FIELD(CompanyService, availPackageNum),
};
const int kCompanyServiceFieldCount = static_cast<int>(sizeof(kCompanyServiceFields) / sizeof(kCompanyServiceFields[0]));
const int kCompanyServiceListFields = 10;

// A device channel and its result; a page of devices carries the first two.
const CompanyField kCompanyDeviceFields[] = {
    COMPANY_TEXT_FIELD(CompanyDevice, deviceId, COMPANY_FIELD_ID),
    COMPANY_INT_FIELD(CompanyDevice, channelId),
    COMPANY_INT_FIELD(CompanyDevice, errorCode),
};
const int kCompanyDeviceFieldCount = static_cast<int>(sizeof(kCompanyDeviceFields) / sizeof(kCompanyDeviceFields[0]));
const int kCompanyDevicePageFields = 2;

#undef COMPANY_INT_FIELD
#undef COMPANY_LONG_FIELD
#undef COMPANY_TEXT_FIELD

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

const CompanyList kCompanyServiceList = {"getCompanyServiceListByPage", "serviceList", "serviceId", kCompanyServiceFields,
                                  kCompanyServiceListFields, true};
const CompanyList kCompanyDevicePage = {"getDeviceListByPage", "deviceList", "deviceId", kCompanyDeviceFields, kCompanyDevicePageFields,
                                 false};
const CompanyList kCompanyAddResults = {"addDevice", "addResults", "deviceId", kCompanyDeviceFields, kCompanyDeviceFieldCount, false};
const CompanyList kCompanyDeleteResults = {"deleteDevice", "deleteResults", "deviceId", kCompanyDeviceFields, kCompanyDeviceFieldCount,
                                    false};

const char kCompanyServiceInfoComm[] = "getCompanyServiceInfo";
const char kCompanyInServiceComm[] = "isDeviceInCompanyService";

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
int ReadCompanyField(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
              const CompanyField& f, void* record) {
  char* at = static_cast<char*>(record) + f.offset;
  if (f.kind == COMPANY_FIELD_INT) {
    int32_t v = 0;
    if (CloudGetReplyInt(engine, commId, comm, group, row, f.key, &v) != 0) return -1;
    *reinterpret_cast<int32_t*>(at) = v;
    return 0;
  }
  if (f.kind == COMPANY_FIELD_LONG) {
    int64_t v = 0;
    const int r = group == nullptr ? engine->GetValueLong(&v, f.key, commId, comm)
                                   : engine->GetGroupValueLongAt(&v, row, f.key, group, commId, comm);
    if (r != 0) return -1;
    *reinterpret_cast<int64_t*>(at) = v;
    return 0;
  }
  std::string text;
  if (CloudGetReplyText(engine, commId, comm, group, row, f.key, &text) != 0) return -1;
  if (f.kind == COMPANY_FIELD_DECIMAL) return ParseCompanyDecimal(text, reinterpret_cast<int64_t*>(at));
  if (f.kind == COMPANY_FIELD_ID) return CloudCopyWhole(at, f.size, text) ? 0 : -1;
  UtilCopyText(at, f.size, text.c_str());
  return 0;
}

// Fields first .. last - 1 into record: the OR of the reads.
int ReadCompanyFields(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
               const CompanyField* fields, int first, int last, void* record) {
  int r = 0;
  for (int i = first; i < last; ++i) r |= ReadCompanyField(engine, commId, comm, group, row, fields[i], record);
  return r;
}

// Entry i of the list into the i-th record of stride bytes: the OR of the
// reads; a gated entry whose state is unread or 0 keeps its other fields.
int ReadCompanyListEntry(QZWCOMMUNICATION* engine, int commId, const CompanyList& list, int i, void* record) {
  if (!list.gated) return ReadCompanyFields(engine, commId, list.comm, list.group, i, list.fields, 0, list.fieldCount, record);
  int r = ReadCompanyField(engine, commId, list.comm, list.group, i, list.fields[0], record);
  if (r != 0) return r;
  if (*reinterpret_cast<const int32_t*>(static_cast<const char*>(record) + list.fields[0].offset) == 0) return 0;
  return ReadCompanyFields(engine, commId, list.comm, list.group, i, list.fields, 1, list.fieldCount, record);
}

// The entries the list holds, within capacity.
int CompanyListedWithin(QZWCOMMUNICATION* engine, int commId, const CompanyList& list, int capacity) {
  int listed = engine->GetGroupValueCount(list.countKey, list.group, commId, list.comm);
  if (listed < 0) listed = 0;
  return listed < capacity ? listed : capacity;
}

// A page reader: the total, then the listed entries within capacity into
// records (stride bytes each) and their number into *count when given.
int ReadCompanyPage(QZWCOMMUNICATION* engine, int commId, const CompanyList& list, int* total, void* records,
             size_t stride, int capacity, int* count) {
  if (engine == nullptr || total == nullptr || records == nullptr || capacity < 0) return -1;
  int r = CloudGetReplyInt(engine, commId, list.comm, nullptr, -1, "total", total) == 0 ? 0 : -1;
  const int n = CompanyListedWithin(engine, commId, list, capacity);
  if (count != nullptr) *count = n;
  for (int i = 0; i < n; ++i) r |= ReadCompanyListEntry(engine, commId, list, i, static_cast<char*>(records) + i * stride);
  return r;
}

// The results of count devices sent: entries the reply lists, up to count.
int ReadCompanyResults(QZWCOMMUNICATION* engine, int commId, const CompanyList& list, CompanyDevice* records, int count) {
  if (engine == nullptr || records == nullptr) return -1;
  for (int i = 0; i < count; ++i) ReadCompanyListEntry(engine, commId, list, i, &records[i]);
  return 0;
}

}  // namespace

int QZWCommHLCloudService::OnGetCompanyServiceInfo(QZWCompanyShareServiceInfo_s* record, int commId) {
  if (record == nullptr || pComm == nullptr) return -1;
  const int r = ReadCompanyField(pComm, commId, kCompanyServiceInfoComm, nullptr, -1, kCompanyServiceFields[0], record);
  if (r != 0) return r;
  ReadCompanyFields(pComm, commId, kCompanyServiceInfoComm, nullptr, -1, kCompanyServiceFields, 1, kCompanyServiceFieldCount, record);
  return 0;
}

int QZWCommHLCloudService::OnGetCompanyServiceListByPage(int* total, QZWCompanyShareServiceInfo_s* records,
                                                         int capacity, int* count, int commId) {
  return ReadCompanyPage(pComm, commId, kCompanyServiceList, total, records, sizeof(*records), capacity, count);
}

int QZWCommHLCloudService::OnGetDeviceListByPage(int* total, QZWSimpleDeviceResult_s* records, int capacity,
                                                 int* count, int commId) {
  return ReadCompanyPage(pComm, commId, kCompanyDevicePage, total, records, sizeof(*records), capacity, count);
}

int QZWCommHLCloudService::OnAddDevice(QZWSimpleDeviceResult_s* records, int count, int commId) {
  return ReadCompanyResults(pComm, commId, kCompanyAddResults, records, count);
}

int QZWCommHLCloudService::OnDeleteDevice(QZWSimpleDeviceResult_s* records, int count, int commId) {
  return ReadCompanyResults(pComm, commId, kCompanyDeleteResults, records, count);
}

int QZWCommHLCloudService::OnIsDeviceInCompanyService(int* inService, int commId) {
  if (inService == nullptr || pComm == nullptr) return -1;
  int32_t v = 0;
  if (CloudGetReplyInt(pComm, commId, kCompanyInServiceComm, nullptr, -1, "isInCompanyService", &v) != 0) return -1;
  *inService = v != 0 ? 1 : 0;
  return 0;
}
