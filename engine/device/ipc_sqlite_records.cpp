/*
 * Converts the periods of a share to and from the text of the Period column, and sets up and
 * empties the records that the statements fill. FormatSharePeriods and ParseSharePeriods have to
 * agree on digit positions, since one reads what the other wrote. The remaining functions give
 * records a defined empty state.
 */
#include "engine/device/ipc_sqlite_records.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/device/field_codec.h"

IPCShareInfo::IPCShareInfo() {
  // Clears the whole object by bytes, which works only while its members are plain data; a
  // std::string member would be overwritten after its construction.
  memset(static_cast<void*>(this), 0, sizeof(*this));
  enable = 1;
}
static_assert(std::is_standard_layout<IPCShareInfo>::value, "the share record is filled field by field");

static int32_t Held(int32_t v, int32_t max) { return v < 0 ? 0 : (v > max ? max : v); }

std::string FormatSharePeriods(const IPCShareInfo& share) {
  std::string text;
  int32_t n = Held(share.periodCount, IPC_SHARE_PERIODS);
  for (int32_t i = 0; i < n; i++) {
    const int32_t* w = share.periods[i].w;
    // The longest part is '#', eleven digits and the terminator, 13 bytes. Hours and minutes 8, 0,
    // 18, 30 with w0 = 127 give "08001830127".
    char part[24];
    snprintf(part, sizeof(part), "%s%02d%02d%02d%02d%03d", i == 0 ? "" : "#", Held(w[1], 99), Held(w[2], 99),
             Held(w[3], 99), Held(w[4], 99), Held(w[0], 999));
    text += part;
  }
  return text;
}

void ParseSharePeriods(const char* text, IPCShareInfo* share) {
  if (share == nullptr) return;
  memset(share->periods, 0, sizeof(share->periods));
  share->periodCount = 0;
  if (text == nullptr || *text == '\0') return;
  const char* p = text;
  while (share->periodCount < IPC_SHARE_PERIODS) {
    // Base 10 keeps a leading zero from meaning octal, and parsing stops at '#'. For 8001830127,
    // dividing by 1000000000 gives 8 and the remainder by 1000 gives 127. An empty part, as after
    // a trailing '#', becomes a period of zeros.
    long long n = strtoll(p, nullptr, 10);
    if (n < 0) n = 0;
    int32_t* w = share->periods[share->periodCount].w;
    w[1] = static_cast<int32_t>((n / 1000000000LL) % 1000);
    w[2] = static_cast<int32_t>((n / 10000000LL) % 100);
    w[3] = static_cast<int32_t>((n / 100000LL) % 100);
    w[4] = static_cast<int32_t>((n / 1000LL) % 100);
    w[0] = static_cast<int32_t>(n % 1000);
    share->periodCount++;
    const char* next = strchr(p, '#');
    if (next == nullptr) break;
    p = next + 1;
  }
}

IPCCacheMessage::IPCCacheMessage() : messageId(0), resourceCount(0) { memset(resources, 0, sizeof(resources)); }

void IPCCacheMessage::SetResources(const char* const* texts, int32_t count) {
  ClearResources();
  if (texts == nullptr) return;
  for (int32_t i = 0; i < count && resourceCount < IPC_CACHE_RESOURCES; i++)
    DEVICE_COPY_TEXT(resources[resourceCount++], texts[i]);
}

int32_t IPCCacheMessage::ClearResources() {
  memset(resources, 0, sizeof(resources));
  resourceCount = 0;
  return 0;
}

IPCCacheDeviceForMessage::IPCCacheDeviceForMessage() : channel(-1) { memset(deviceId, 0, sizeof(deviceId)); }

void IPCDownloadTaskInfo::DestroyStrings() {
  account.clear();
  fileName.clear();
  filePath.clear();
}

void DownloadTaskRecord::DestroyStrings() {
  account.clear();
  fileName.clear();
  downloadLocation.clear();
}
