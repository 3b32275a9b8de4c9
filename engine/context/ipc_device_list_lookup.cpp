// Lookups in the device array and copies of its records into a caller's
// list. Lookups run under the caller's device-list lock; the copies take it.
#include "engine/context/ipc_device_list_context.h"

#include <stdlib.h>
#include <string.h>

#include "engine/context/ipc_utils_device.h"

namespace {

// The field order must match DeviceKey, which is filled by position: id, list type, channel.
DeviceKey KeyOf(const IPCDeviceId* id) { return DeviceKey{id->llDeviceId, id->iListType, id->iChannel}; }

// The whole text as a decimal 64-bit number; false for anything else (a
// text that is not a number names no device).
bool ParseDeviceId(const char* text, int64_t* out) {
  // Without the test for an empty text, strtoll would read nothing, leave end at the terminator
  // and let it pass as device 0.
  if (text == nullptr || text[0] == '\0') return false;
  char* end = nullptr;
  long long v = strtoll(text, &end, 10);
  // strtoll stops at the first character it cannot use: "12" ends at the terminator, "12ab" ends
  // at the a and is refused.
  if (end == nullptr || *end != '\0') return false;
  *out = static_cast<int64_t>(v);
  return true;
}

// A missing text equals nothing, not even another missing one, so records without an address or id
// never match.
bool SameText(const char* a, const char* b) { return a != nullptr && b != nullptr && strcmp(a, b) == 0; }

// A new copy of the record appended to the caller's list; false when it
// could not be appended (the copy is freed).
bool AppendCopyOf(IPCDEVICELIST* list, const IPCDEVICE* record) {
  // The list owns the copy once Append returns 0, and the caller can read it after the device-list
  // lock is released.
  IPCDEVICE* copy = new IPCDEVICE();
  IPCDEVICE::CopyFrom(record, copy);
  if (list->Append(copy) == 0) return true;
  IPCDEVICE::Release(copy);
  return false;
}

}  // namespace

// Returns the listed record itself, not a copy, so the pointer may be used only while the caller
// keeps the device-list lock.
IPCDEVICE* IPCDeviceListContext::FindDevice(int32_t* outIndex, const IPCDeviceId* id, int32_t anyList) {
  if (id == nullptr) return nullptr;
  return deviceList.FindByKey(outIndex, KeyOf(id), anyList != 0);
}

int32_t IPCDeviceListContext::FindDeviceIndex(int32_t* outIndex, const IPCDeviceId* id) {
  return FindDevice(outIndex, id, 0) != nullptr ? 1 : 0;
}

// Same key search as FindDevice, but over the caller's list and bounded by count.
IPCDEVICE* IPCDeviceListContext::FindDeviceInArray(int32_t* outIndex, const IPCDeviceId* id, IPCDEVICELIST* list,
                                                   int32_t count) {
  if (id == nullptr || list == nullptr) return nullptr;
  return list->FindByKeyIn(outIndex, KeyOf(id), count, false);
}

// Local ids are compared as numbers and cloud ids as text: "007" finds local device 7, but only a
// cloud device whose id is spelled "007". The first match wins, and outIndex is written only on a
// match.
IPCDEVICE* IPCDeviceListContext::FindDeviceByIdText(int32_t* outIndex, const char* text, int32_t isLocal) {
  if (text == nullptr) return nullptr;
  int64_t id = 0;
  // Refused before the loop, since id would otherwise stay 0 and could match a device with that
  // number.
  if (isLocal != 0 && !ParseDeviceId(text, &id)) return nullptr;
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    bool match = isLocal != 0 ? d->IsInList(IPC_LIST_LOCAL) != 0 && d->GetDeviceID() == id
                              : d->IsInList(IPC_LIST_CLOUD) != 0 && SameText(d->GetCloudDeviceID(), text);
    if (!match) continue;
    if (outIndex != nullptr) *outIndex = i;
    return d;
  }
  return nullptr;
}

bool IPCDeviceListContext::QrCodesMatch(const char* searched, const char* listed) {
  if (searched == nullptr || listed == nullptr || searched[0] == '\0' || listed[0] == '\0') return false;
  const size_t kWhole = 256;
  // If either text is 256 characters long, decoding is skipped and only the exact comparison at
  // the end counts.
  if (strlen(searched) != kWhole && strlen(listed) != kWhole) {
    char a[IPC_ONBOARD_ID_BYTES], b[IPC_ONBOARD_ID_BYTES];
    // Two codes with different text still match when both decode to the same id. A failed decode
    // or differing ids fall through to the exact comparison.
    if (IPCUtils::OnboardCodeToId(a, searched) == 0 && IPCUtils::OnboardCodeToId(b, listed) == 0 && strcmp(a, b) == 0)
      return true;
  }
  return strcmp(searched, listed) == 0;
}

// kind selects the field compared: 0 the cloud id, 1 the IP address, 2 the QR code. Other kinds
// find nothing.
IPCDEVICE* IPCDeviceListContext::FindDeviceByText(int32_t* outIndex, int32_t listType, int32_t kind, const char* text) {
  if (text == nullptr || kind < 0 || kind > 2) return nullptr;
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    if (d->IsInList(listType) == 0) continue;
    bool match = kind == 0   ? SameText(d->GetCloudDeviceID(), text)
                 : kind == 1 ? SameText(d->GetIP(), text)
                             : QrCodesMatch(text, d->GetQRCode());
    if (!match) continue;
    if (outIndex != nullptr) *outIndex = i;
    return d;
  }
  return nullptr;
}

// Translates a cloud id into the numeric device id. A record whose number is -1 is passed over,
// because -1 is also the answer for not found, and the search goes on to later records.
int64_t IPCDeviceListContext::FindDeviceByKeyText(const char* text, int32_t listType) {
  if (text == nullptr) return -1;
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    if (d->IsInList(listType) != 0 && d->GetDeviceID() != -1 && SameText(d->GetCloudDeviceID(), text))
      return d->GetDeviceID();
  }
  return -1;
}

// List membership is not checked, so a record of any list can be returned; the first in array
// order wins.
IPCDEVICE* IPCDeviceListContext::FindDeviceByIpPort(const char* ip, int32_t httpPort) {
  if (ip == nullptr) return nullptr;
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    if (d->GetHttpPort() == httpPort && SameText(d->GetIP(), ip)) return d;
  }
  return nullptr;
}

int32_t IPCDeviceListContext::HasDeviceWithIP(const char* ip) {
  if (ip == nullptr) return 0;
  for (int32_t i = 0; i < deviceList.Count(); i++)
    if (SameText(deviceList.Get(i)->GetIP(), ip)) return 1;
  return 0;
}

int32_t IPCDeviceListContext::CountDevicesInList(int32_t listType) {
  int32_t n = 0;
  for (int32_t i = 0; i < deviceList.Count(); i++) n += deviceList.Get(i)->IsInList(listType) != 0 ? 1 : 0;
  return n;
}

// Splits the devices of a list into three separate groups: pass 0 takes online ones, pass 1
// offline ones and pass 2 those shared in, online or not. Each device falls into exactly one pass,
// so none is copied twice. RebuildLocalPreviewOrder uses the same passes, and a change here
// reorders both.
bool IPCDeviceListContext::InCopyPass(const IPCDEVICE* d, int32_t type, int32_t pass) {
  if (d->IsInList(type) == 0) return false;
  bool shared = d->IsSharedIn(type) != 0;
  if (pass == 2) return shared;
  bool online = d->IsOnline(type) != 0;
  return !shared && (pass == 0 ? online : !online);
}

// Scans the array once per pass, which gives the sort order without sorting. With a null list it
// only counts. The result is the number of matches, which includes records whose copy could not be
// appended.
int32_t IPCDeviceListContext::CopyDevices(IPCDEVICELIST* list, int32_t type, int32_t withShared) {
  UtilMutexHold hold(&listLock);
  int32_t matches = 0;
  for (int32_t pass = 0; pass < 3; pass++) {
    // Shared devices are then missing from the count as well as from the list.
    if (pass == 2 && withShared == 0) break;
    for (int32_t i = 0; i < deviceList.Count(); i++) {
      const IPCDEVICE* d = deviceList.Get(i);
      if (!InCopyPass(d, type, pass)) continue;
      matches++;
      if (list != nullptr) AppendCopyOf(list, d);
    }
  }
  return matches;
}

int32_t IPCDeviceListContext::CollectFlaggedDevices(IPCDEVICELIST* list, int32_t type) {
  UtilMutexHold hold(&listLock);
  int32_t matches = 0;
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    if (d->IsInList(type) == 0) continue;
    // A multi-sensor camera is judged by its common spec, any other device by its own.
    const ModuleSpecInfo* spec = d->IsMultiSensor() != 0 ? d->GetCommonModuleSpec() : d->GetOwnModuleSpec();
    if (spec->msg_push == 0) continue;
    matches++;
    if (list != nullptr) AppendCopyOf(list, d);
  }
  return matches;
}

int32_t IPCDeviceListContext::CollectSharedCloudDevices(IPCDEVICELIST* list) {
  UtilMutexHold hold(&listLock);
  int32_t matches = 0;
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    // Takes cloud devices that support video sharing and are not themselves shared in; the null
    // list again means count only.
    if (d->IsInList(IPC_LIST_CLOUD) == 0 || d->IsSharedIn(IPC_LIST_CLOUD) != 0 || d->IsSupportVideoShare(-1) == 0)
      continue;
    matches++;
    if (list != nullptr) AppendCopyOf(list, d);
  }
  return matches;
}

int32_t IPCDeviceListContext::CopyPlayingDevices(IPCPLAYINGDEVICEBASICINFOLIST* list) {
  if (list == nullptr) return 0;
  AppendCopies(list, playingList);
  // This is the length of the caller's list afterwards, not a count of matches as in CopyDevices.
  return list->Count();
}

int32_t IPCDeviceListContext::CopySiteDevices(IPCSITEDEVICELIST* list) {
  if (list == nullptr) return 0;
  AppendCopies(list, siteList);
  return list->Count();
}
