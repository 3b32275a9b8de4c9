// The reply parsers of the service-package requests. Each reads by the comm
// id the builder returned; a missing value fails its read, the parsers OR
// the reads, and what was read is kept. The list parsers write no more
// records than the caller's capacity, however long the reply's list is.
#include "engine/comm/qzwcomm.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Parses the replies of the package requests into the caller's records. PackageReader wraps the
// engine, comm id, comm name and, for lists, a group and row, so the same field helpers serve a
// single package and a list entry. List parsers check the arguments, read the total, size the loop
// with ListedWithin and clear each record before filling it. Each comm name has to equal the one
// its request was queued under, or the reads look up a different reply.
const char kServiceInfoComm[] = "getServiceInfo";
const char kServiceListComm[] = "getServiceListByPage";
const char kLatestPackageComm[] = "getLatestPackageInfo";
const char kPredictEndComm[] = "getPredictServiceEndTime";
const char kProbationComm[] = "checkProbation";
const char kTransferableComm[] = "getServiceTransferableDeviceListByPage";
const char kUnbindComm[] = "getUnbindDeviceListByPage";
const char kServiceListGroup[] = "serviceList";
const char kDeviceListGroup[] = "deviceList";

// The "deviceMac" text: up to 32 characters.
const size_t kPackageMacTextBytes = 33;

// A number the service sends as decimal text: the empty text is 0; a text
// that is no number (or none that fits) fails and leaves out as it was.
int ParsePackageDecimal(const std::string& text, int64_t* out) {
  // Empty text counts as success, so a caller cannot tell it from a sent "0".
  if (text.empty()) {
    *out = 0;
    return 0;
  }
  // strtoll sets errno on overflow but does not clear it on success, so a stale value would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(text.c_str(), &end, 10);
  // Three cases fail: a number out of range, a text with no digits, and trailing characters.
  // "1500" gives 1500, while "15x" stops at the x and returns -1.
  if (errno != 0 || end == text.c_str() || *end != '\0') return -1;
  *out = static_cast<int64_t>(v);
  return 0;
}

// Reads of one reply: its keys (group null) or the values of one row of a
// group. Each read is 0, or -1 with the output untouched.
class PackageReader {
 public:
  // The defaults make a reader for the reply's own keys; a list parser passes a group and builds a
  // new reader for each row.
  PackageReader(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group = nullptr, int row = -1)
      : engine_(engine), commId_(commId), comm_(comm), group_(group), row_(row) {}

  int Int(int* out, const char* key) const {
    int r = group_ == nullptr ? engine_->GetValueInt(out, key, commId_, comm_)
                              : engine_->GetGroupValueIntAt(out, row_, key, group_, commId_, comm_);
    // Any engine error becomes -1, so results joined with | stay exactly 0 or -1.
    return r == 0 ? 0 : -1;
  }
  int Text(char* out, size_t size, const char* key) const {
    std::string text;
    // The text is fetched into a local string, so a failed read returns before out is touched.
    if (String(&text, key) != 0) return -1;
    UtilCopyText(out, size, text.c_str());
    return 0;
  }
  // Fails both for a missing value and for a text that does not parse; out changes only when both
  // steps succeed.
  int Decimal(int64_t* out, const char* key) const {
    std::string text;
    if (String(&text, key) != 0) return -1;
    return ParsePackageDecimal(text, out);
  }

 private:
  int String(std::string* out, const char* key) const {
    int r = group_ == nullptr ? engine_->GetValueString(out, key, commId_, comm_)
                              : engine_->GetGroupValueStringAt(out, row_, key, group_, commId_, comm_);
    return r == 0 ? 0 : -1;
  }

  // The engine and the name pointers are borrowed, so a reader must not outlive them; here readers
  // are locals or temporaries.
  QZWCOMMUNICATION* engine_;
  int commId_;
  const char* comm_;
  const char* group_;
  // Used only when group_ is set.
  int row_;
};

// A package's field of its kind: storage fileDuration, window windowNum,
// sharing the two user numbers.
int ReadKindField(const PackageReader& r, QZWCloudServiceInfo_s* rec, int kind) {
  if (kind == QZW_SERVICE_KIND_STORAGE) return r.Int(&rec->fileDuration, "fileDuration");
  if (kind == QZW_SERVICE_KIND_WINDOW) return r.Int(&rec->windowNum, "windowNum");
  // Any kind other than storage and window ends up here, matching the fallback in KindClass on the
  // request side. The plain | makes both reads run even if one fails.
  return r.Int(&rec->shareUserNum, "shareUserNum") | r.Int(&rec->watchUserNum, "watchUserNum");
}

// What a list entry and the current package share after the kind field.
int ReadPackageTail(const PackageReader& r, QZWCloudServiceInfo_s* rec) {
  // Both times arrive as decimal text, so an empty one is stored as 0 without failing.
  int res = r.Decimal(&rec->startTimestamp, "startTimestamp");
  res |= r.Decimal(&rec->endTimestamp, "endTimestamp");
  return res;
}

int ReadPackageIdentity(const PackageReader& r, QZWCloudServiceInfo_s* rec) {
  int res = r.Int(&rec->origin, "origin");
  res |= r.Text(rec->serviceId, sizeof(rec->serviceId), "serviceId");
  res |= r.Int(&rec->productId, "productId");
  return res;
}

// States that hold no usable package: unprobation, expired, unpaid.
bool HoldsNoPackage(int state) { return state == 0 || state == 3 || state == 5; }

// How many records a list parser writes: the entries listed, within the
// caller's capacity.
int ListedWithin(QZWCOMMUNICATION* engine, const char* key, const char* group, int commId, const char* comm,
                 int capacity) {
  // The list's length is the count of one key in the group, so callers choose the key that they
  // also read for each entry.
  int listed = engine->GetGroupValueCount(key, group, commId, comm);
  if (listed < 0) listed = 0;
  // With a capacity of 10, a reply of 12 entries gives 10 and one of 4 gives 4; a negative count
  // has already become 0.
  return listed < capacity ? listed : capacity;
}

// Null records are allowed with capacity 0, so a caller can ask for the total alone.
bool BadList(const void* records, int capacity) { return capacity < 0 || (capacity > 0 && records == nullptr); }

}  // namespace

// The record is not cleared here, so a member that is not read, or whose read fails, keeps what
// the caller had in it. The kind comes from the caller and should be the one the request was made
// with, since it decides which fields are looked up.
int QZWCommHLCloudService::OnGetServiceInfo(QZWCloudServiceInfo_s* record, int64_t* remainTime,
                                            int64_t* serviceEndTimestamp, int commId, int kind) {
  if (record == nullptr || remainTime == nullptr || serviceEndTimestamp == nullptr || pComm == nullptr) return -1;
  PackageReader r(pComm, commId, kServiceInfoComm);
  // The state comes first because it decides whether the other values are expected at all; without
  // it nothing more is read.
  if (r.Int(&record->state, "state") != 0) return -1;
  if (HoldsNoPackage(record->state)) {
    // For states 0, 3 and 5 a storage or window package is done after its state, and remainTime
    // and serviceEndTimestamp stay unwritten. A sharing package still has its two user numbers
    // read.
    if (kind != QZW_SERVICE_KIND_SHARE) return 0;
    return r.Int(&record->shareUserNum, "shareUserNum") | r.Int(&record->watchUserNum, "watchUserNum");
  }
  int res = r.Int(&record->serviceDuration, "serviceDuration");
  res |= r.Text(record->serviceDurationUnit, sizeof(record->serviceDurationUnit), "serviceDurationUnit");
  res |= ReadKindField(r, record, kind);
  res |= ReadPackageTail(r, record);
  res |= r.Int(&record->availPackageNum, "availPackageNum");
  res |= ReadPackageIdentity(r, record);
  res |= r.Decimal(serviceEndTimestamp, "serviceEndTimestamp");
  res |= r.Decimal(remainTime, "remainTime");
  return res;
}

int QZWCommHLCloudService::OnGetServiceListByPage(int* total, QZWCloudServiceInfo_s* records, int capacity, int* count,
                                                  int commId, int kind) {
  if (total == nullptr || count == nullptr || pComm == nullptr || BadList(records, capacity)) return -1;
  *count = 0;
  // A missing total is reported as -1 and does not fail the call, unlike in the two device lists
  // below, so the entries are still parsed.
  if (PackageReader(pComm, commId, kServiceListComm).Int(total, "total") != 0) *total = -1;
  const int n = ListedWithin(pComm, "state", kServiceListGroup, commId, kServiceListComm, capacity);
  int res = 0;
  for (int i = 0; i < n; ++i) {
    QZWCloudServiceInfo_s* rec = &records[i];
    // Clearing matters because an entry may be left after its state; its other members are then
    // zero instead of old data.
    memset(rec, 0, sizeof(*rec));
    PackageReader row(pComm, commId, kServiceListComm, kServiceListGroup, i);
    // Suppose three entries are listed and the second lacks its serviceDuration: its remaining
    // fields are still tried, the third gets only its state, count is 3 and the result is -1.
    // State 0 skips the details without failing, while 3 and 5 are read in full here, unlike in
    // OnGetServiceInfo.
    res |= row.Int(&rec->state, "state");
    // After the first failed read the later entries get their state only.
    if (res != 0 || rec->state == 0) continue;
    res |= row.Int(&rec->serviceDuration, "serviceDuration");
    res |= row.Text(rec->serviceDurationUnit, sizeof(rec->serviceDurationUnit), "serviceDurationUnit");
    res |= ReadKindField(row, rec, kind);
    res |= ReadPackageTail(row, rec);
    res |= ReadPackageIdentity(row, rec);
  }
  *count = n;
  return res;
}

// No state cuts this parser short: each field is tried whatever the state says. Both user numbers
// are read without a kind, which fits a request that is always built with the sharing kind.
int QZWCommHLCloudService::OnGetLatestPackageInfo(QZWCloudServiceInfo_s* record, int commId) {
  if (record == nullptr || pComm == nullptr) return -1;
  PackageReader r(pComm, commId, kLatestPackageComm);
  int res = r.Int(&record->state, "state");
  res |= r.Int(&record->serviceDuration, "serviceDuration");
  res |= r.Text(record->serviceDurationUnit, sizeof(record->serviceDurationUnit), "serviceDurationUnit");
  res |= r.Int(&record->shareUserNum, "shareUserNum");
  res |= r.Int(&record->watchUserNum, "watchUserNum");
  res |= ReadPackageTail(r, record);
  res |= ReadPackageIdentity(r, record);
  return res;
}

int QZWCommHLCloudService::OnGetPredictServiceEndTime(int64_t* serviceEndTimestamp, int commId) {
  if (serviceEndTimestamp == nullptr || pComm == nullptr) return -1;
  // Decimal accepts empty text, so a service that sends no digits yields 0 and success.
  return PackageReader(pComm, commId, kPredictEndComm).Decimal(serviceEndTimestamp, "serviceEndTimestamp");
}

int QZWCommHLCloudService::OnCheckProbation(int* probation, int commId) {
  if (probation == nullptr || pComm == nullptr) return -1;
  return PackageReader(pComm, commId, kProbationComm).Int(probation, "probation");
}

int QZWCommHLCloudService::OnGetServiceTransferableDeviceListByPage(int* total,
                                                                    QZWCloudStorageDeviceForServiceTransfer_s* records,
                                                                    int capacity, int* count, int commId) {
  if (total == nullptr || count == nullptr || pComm == nullptr || BadList(records, capacity)) return -1;
  *count = 0;
  // Here a missing total ends the call; count is already 0, so the caller sees no records.
  if (PackageReader(pComm, commId, kTransferableComm).Int(total, "total") != 0) return -1;
  const int n = ListedWithin(pComm, "deviceId", kDeviceListGroup, commId, kTransferableComm, capacity);
  int res = 0;
  for (int i = 0; i < n; ++i) {
    QZWCloudStorageDeviceForServiceTransfer_s* rec = &records[i];
    memset(rec, 0, sizeof(*rec));
    PackageReader row(pComm, commId, kTransferableComm, kDeviceListGroup, i);
    // Unlike the service list, a failed read does not shorten later rows: each field of each row
    // is tried, and the failure only shows in the result.
    res |= row.Text(rec->deviceId, sizeof(rec->deviceId), "deviceId");
    res |= row.Int(&rec->channelId, "channelId");
    res |= row.Int(&rec->transferablePackageNum, "transferablePackageNum");
    res |= row.Int(&rec->boundStatus, "boundStatus");
    res |= row.Int(&rec->isOnline, "isOnline");
    res |= row.Int(&rec->isPause, "isPause");
    res |= row.Text(rec->deviceType, sizeof(rec->deviceType), "deviceType");
    res |= row.Text(rec->alias, sizeof(rec->alias), "alias");
    res |= row.Decimal(&rec->serviceEndTimestamp, "serviceEndTimestamp");
  }
  *count = n;
  return res;
}

int QZWCommHLCloudService::OnGetUnbindDeviceListByPage(int* total, QZWCloudStorageUnbindDevice_s* records, int capacity,
                                                       int* count, int commId) {
  if (total == nullptr || count == nullptr || pComm == nullptr || BadList(records, capacity)) return -1;
  int res = PackageReader(pComm, commId, kUnbindComm).Int(total, "total");
  *count = ListedWithin(pComm, "deviceId", kDeviceListGroup, commId, kUnbindComm, capacity);
  // With no entries the result is that of the total alone, and the records are not touched.
  if (res != 0 || *count < 1) return res;
  for (int i = 0; i < *count; ++i) {
    QZWCloudStorageUnbindDevice_s* rec = &records[i];
    memset(rec, 0, sizeof(*rec));
    PackageReader row(pComm, commId, kUnbindComm, kDeviceListGroup, i);
    res |= row.Text(rec->deviceId, sizeof(rec->deviceId), "deviceId");
    res |= row.Int(&rec->channelId, "channelId");
    res |= row.Text(rec->deviceType, sizeof(rec->deviceType), "deviceType");
    res |= row.Text(rec->alias, sizeof(rec->alias), "alias");
    // The MAC arrives as text and is only converted below; starting from an empty string keeps the
    // buffer terminated if the read fails.
    char mac[kPackageMacTextBytes] = "";
    res |= row.Text(mac, sizeof(mac), "deviceMac");
    // res covers all rows so far, not just this one. After any failed read, this row and the later
    // ones keep the zero mac left by memset.
    if (res == 0) rec->mac = ParseMac(mac);
  }
  return res;
}
