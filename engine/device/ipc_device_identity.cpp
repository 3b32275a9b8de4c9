// List membership, identity and type of the device record.
//
// listState holds two bits per list type t (0..4): bit 2t present and
// offline, bit 2t+1 present and online; both clear means absent.
#include "engine/device/ipc_device.h"

#include <stdio.h>
#include <string.h>

static bool IsListType(int32_t t) { return t >= 0 && t <= 4; }
// List type 2, for example, uses bit 4 (value 16) for offline and bit 5 (value 32) for online.
static int32_t OfflineBit(int32_t t) { return 1 << (2 * t); }
static int32_t OnlineBit(int32_t t) { return 1 << (2 * t + 1); }

void IPCDEVICE::SetListOnline(int32_t onlineState, int32_t listType) {
  int32_t& word = state.basic.listState;
  // The whole word can only be cleared through IPC_LIST_ALL; an online or offline state given for
  // all lists changes nothing.
  if (listType == IPC_LIST_ALL) {
    if (onlineState == -1) word = 0;
    return;
  }
  if (!IsListType(listType)) return;
  int32_t off = OfflineBit(listType), on = OnlineBit(listType);
  switch (onlineState) {
    case -1:
      word &= ~(off | on);
      break;
    case 0:
      // Setting one bit clears its partner in the same step, so after this call a list type never
      // holds both.
      word = (word | off) & ~on;
      break;
    case 1:
      word = (word | on) & ~off;
      break;
    default:
      break;
  }
}

// For IPC_LIST_ALL the result is the raw word, not 0 or 1: a device that is only online in list
// type 1 gives 8. For a single type it is 1 online, 0 offline and -1 absent or out of range.
int32_t IPCDEVICE::GetListOnline(int32_t listType) const {
  int32_t word = state.basic.listState;
  if (listType == IPC_LIST_ALL) return word == 0 ? -1 : word;
  if (!IsListType(listType)) return -1;
  // The offline bit wins: a word holding both bits reads as offline.
  if (word & OfflineBit(listType)) return 0;
  if (word & OnlineBit(listType)) return 1;
  return -1;
}

int32_t IPCDEVICE::IsInList(int32_t listType) const {
  int32_t word = state.basic.listState;
  if (listType == IPC_LIST_ALL) return word != 0 ? 1 : 0;
  if (!IsListType(listType)) return 0;
  return (word & (OfflineBit(listType) | OnlineBit(listType))) != 0 ? 1 : 0;
}

int32_t IPCDEVICE::IsOnline(int32_t listType) const {
  int32_t word = state.basic.listState;
  // Local reachability counts as online for the cloud list, even when the cloud bits are clear.
  // GetListOnline does not look at it, so the two can differ.
  if (listType == IPC_LIST_CLOUD) return ((word & OnlineBit(0)) != 0 || state.basic.locallyReachable != 0) ? 1 : 0;
  if (!IsListType(listType)) return 0;
  return (word & OnlineBit(listType)) != 0 ? 1 : 0;
}

// Presence in the cloud list is enough, whichever of its two bits is set. An offline entry in the
// local or direct list does not count against it, but an online one does.
int32_t IPCDEVICE::IsCloudOnlyOnline() const {
  int32_t word = state.basic.listState;
  bool inCloud = (word & (OfflineBit(0) | OnlineBit(0))) != 0;
  bool onlineElsewhere = (word & (OnlineBit(IPC_LIST_LOCAL) | OnlineBit(IPC_LIST_DIRECT))) != 0;
  return inCloud && !onlineElsewhere ? 1 : 0;
}

// Unlike IsCloudOnlyOnline, this tests presence, so an offline local or direct entry is enough to
// give 0.
int32_t IPCDEVICE::IsCloudListOnly() const {
  return IsInList(IPC_LIST_CLOUD) && !IsInList(IPC_LIST_LOCAL) && !IsInList(IPC_LIST_DIRECT) ? 1 : 0;
}

int32_t IPCDEVICE::IsSharedIn(int32_t listType) const {
  return listType == IPC_LIST_CLOUD && IsInList(IPC_LIST_CLOUD) && state.basic.sharedIn != 0 ? 1 : 0;
}

// Writes the low 48 bits as six bytes, highest first: 0x0A1B2C3D4E5F becomes "0A-1B-2C-3D-4E-5F".
// An id of 0 or less empties the text, and bits above the 48 are dropped.
void IPCDEVICE::SetMacFromDeviceID(int64_t id) {
  char* mac = state.basic.mac;
  if (id <= 0) {
    mac[0] = '\0';
    return;
  }
  uint64_t v = static_cast<uint64_t>(id);
  snprintf(mac, sizeof(state.basic.mac), "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", static_cast<unsigned>((v >> 40) & 0xFF),
           static_cast<unsigned>((v >> 32) & 0xFF), static_cast<unsigned>((v >> 24) & 0xFF),
           static_cast<unsigned>((v >> 16) & 0xFF), static_cast<unsigned>((v >> 8) & 0xFF),
           static_cast<unsigned>(v & 0xFF));
}

static int32_t MacHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reverse of SetMacFromDeviceID. On failure outId is left untouched, since it is written only
// after all six groups have passed.
int32_t IPCDeviceIdFromMacText(int64_t* outId, const char* macText) {
  const size_t kMacTextLength = 17;  // "XX-XX-XX-XX-XX-XX"
  // Scanning one character past 17 is enough to refuse a longer text without reading on to its
  // end.
  if (outId == nullptr || macText == nullptr || strnlen(macText, kMacTextLength + 1) != kMacTextLength) return -1;
  uint64_t v = 0;
  for (size_t group = 0; group < 6; ++group) {
    const char* p = macText + 3 * group;
    const int32_t hi = MacHexDigit(p[0]);
    const int32_t lo = MacHexDigit(p[1]);
    if (hi < 0 || lo < 0) return -1;
    // Either separator is accepted at each gap, so the two may be mixed. The sixth group is
    // followed by the terminator and has none.
    if (group < 5 && p[2] != '-' && p[2] != ':') return -1;
    // Each group pushes the earlier ones up by a byte: "00-00-00-00-01-02" ends as 1 * 256 + 2 =
    // 258.
    v = (v << 8) | static_cast<uint64_t>(hi * 16 + lo);
  }
  // An all-zero MAC names no device: SetMacFromDeviceID writes none for it.
  if (v == 0) return -1;
  *outId = static_cast<int64_t>(v);
  return 0;
}

bool IPCDEVICE::MatchesKey(const DeviceKey& key, bool anyList) const {
  if (state.basic.deviceId != key.deviceId) return false;
  if (anyList || key.listType == IPC_LIST_ALL) return true;
  return IsInList(key.listType) != 0;
}

// An unknown or null text still writes the record: the code is -1 and the split then stores -1 as
// both kind and sub-type.
int32_t IPCDEVICE::SetTypeFromText(const char* typeText) {
  int32_t code = IPCDeviceTypeTextToCode(typeText);
  IPCDeviceSplitTypeCode(&state.basic.kind, &state.basic.subType, code);
  return code;
}

// ASCII upper-casing whatever the process locale (the shell sets one).
static bool EqualsUpperAscii(const char* text, const char* upper) {
  // The second text must already be in upper case, as only the first is converted.
  for (; *text != '\0' && *upper != '\0'; text++, upper++) {
    char c = *text;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *upper) return false;
  }
  // The loop also stops when one text ends, so this last comparison refuses a mere prefix: "IPCAM"
  // does not match "IPC".
  return *text == *upper;
}

int32_t IPCDeviceTypeTextToCode(const char* typeText) {
  if (typeText == nullptr) return -1;
  static const struct {
    const char* text;
    int32_t code;
  } kTypes[] = {
      {"RORIR.IPCAM", 0},     {"RORIR.NVR", 1},      {"TALQUIN.SURVEILLANCECAMERA", 0},
      {"TALQUIN.NETWORKVIDEORECORDER", 1}, {"CAMERADISPLAYER", 3}, {"DOORBELLCAMERA", 4},
      {"ACCESSCONTROLDEVICE", 0},          {"IPC", 0},
  };
  for (const auto& t : kTypes)
    if (EqualsUpperAscii(typeText, t.text)) return t.code;
  return -1;
}

// Either output may be null. Those given are written for an unknown code too, so no old value
// stays behind.
int32_t IPCDeviceSplitTypeCode(int32_t* kind, int32_t* subType, int32_t code) {
  int32_t k = -1, s = -1;
  switch (code) {
    case 0:
    case 1:
    case 2:
      k = s = code;
      break;
    case 3:
      k = 1;
      s = 3;
      break;
    case 4:
      k = 0;
      s = 4;
      break;
    default:
      break;
  }
  if (kind != nullptr) *kind = k;
  if (subType != nullptr) *subType = s;
  return k < 0 ? -1 : 0;
}
