// The table of devices seen on the LAN: 256 leading blocks of device
// records keyed by the device id; an entry with list-state word -1 is an
// empty slot, and the first one ends a search.
#include "engine/context/ipc_device_list_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/context/ipc_utils_device.h"

namespace {

bool IsEmpty(const IPCLanDeviceEntry& e) { return e.listState == -1; }

bool KeyMatches(const IPCLanDeviceEntry& e, const void* argument) {
  return e.deviceId == *static_cast<const int64_t*>(argument);
}

bool CodeMatches(const IPCLanDeviceEntry& e, const void* argument) {
  return strcmp(e.qrCode, static_cast<const char*>(argument)) == 0;
}

// Before b in the sorted table: the larger kind code, then the lower IPv4
// address; equal entries keep their order.
bool SortsBefore(const IPCLanDeviceEntry& a, const IPCLanDeviceEntry& b) {
  if (a.kind != b.kind) return a.kind > b.kind;
  return IPCUtils::Ipv4TextToInt(a.ip) < IPCUtils::Ipv4TextToInt(b.ip);
}

}  // namespace

int32_t IPCDeviceListContext::SetLanDeviceTable(const IPCLanDeviceEntry* entries) {
  if (entries == nullptr || lanTable == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lanLock);
  for (int32_t i = 0; i < IPC_LAN_TABLE_ENTRIES; i++) {
    if (IsEmpty(entries[i]))
      lanTable[i].listState = -1;
    else
      lanTable[i] = entries[i];
  }
  return 0;
}

int32_t IPCDeviceListContext::FindLanDeviceWhere(IPCLanDeviceEntry* out,
                                                 bool (*match)(const IPCLanDeviceEntry&, const void*),
                                                 const void* argument) {
  if (out == nullptr || lanTable == nullptr) return 0;
  UtilMutexHold hold(&lanLock);
  for (int32_t i = 0; i < IPC_LAN_TABLE_ENTRIES && !IsEmpty(lanTable[i]); i++) {
    if (!match(lanTable[i], argument)) continue;
    *out = lanTable[i];
    return 1;
  }
  return 0;
}

int32_t IPCDeviceListContext::FindLanDeviceByKey(IPCLanDeviceEntry* out, int64_t key) {
  return FindLanDeviceWhere(out, KeyMatches, &key);
}

int32_t IPCDeviceListContext::FindLanDeviceByMac(IPCLanDeviceEntry* out, const char* macText) {
  // A text that is no MAC reads as 0, which names no device.
  int64_t key = IPCUtils::MacTextToInt(macText);
  return key > 0 ? FindLanDeviceByKey(out, key) : 0;
}

int32_t IPCDeviceListContext::FindLanDeviceByAddress(IPCLanDeviceEntry* out, const char* codeText) {
  if (codeText == nullptr) return 0;
  char upper[IPC_ONBOARD_ID_BYTES + 1] = {};
  size_t n = strlen(codeText);
  if (n >= sizeof(upper)) return 0;  // longer than an id: no code can be made of it
  for (size_t i = 0; i < n; i++) {
    char c = codeText[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  char code[IPC_ONBOARD_CODE_BYTES];
  if (IPCUtils::MakeOnboardCode(code, upper) != 0) return 0;
  return FindLanDeviceWhere(out, CodeMatches, code);
}

int32_t IPCDeviceListContext::CollectLanDevices(IPCLanDeviceEntry* out, int32_t listType) {
  if (out == nullptr || lanTable == nullptr) return 0;
  UtilMutexHold lan(&lanLock);
  UtilMutexHold devices(&listLock);
  int32_t copied = 0;
  for (int32_t i = 0; i < IPC_LAN_TABLE_ENTRIES; i++) {
    if (IsEmpty(lanTable[i])) continue;
    int32_t best = i;
    for (int32_t j = i + 1; j < IPC_LAN_TABLE_ENTRIES; j++)
      if (!IsEmpty(lanTable[j]) && SortsBefore(lanTable[j], lanTable[best])) best = j;
    if (best != i) {
      IPCLanDeviceEntry t = lanTable[i];
      lanTable[i] = lanTable[best];
      lanTable[best] = t;
    }
    IPCLanDeviceEntry& e = lanTable[i];
    DeviceKey key{e.deviceId, listType, -1};
    if (deviceList.FindByKey(nullptr, key, false) != nullptr) continue;
    if (e.deviceId < 1) continue;
    if (e.subType == -1) {
      int32_t kind = -1, subType = -1;
      IPCUtils::SplitStreamType(&kind, &subType, e.kind);
      e.kind = kind;
      e.subType = subType;
    }
    out[copied++] = e;
  }
  return copied;
}

int32_t IPCDeviceListContext::ResetLanDeviceTable(IPCAPPCONTEXT* context, const char* scope) {
  (void)context;
  (void)scope;
  return IPC_ERR;
}
