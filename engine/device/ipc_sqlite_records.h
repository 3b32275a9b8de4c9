// Records that the dev.db statements fill or read besides the device model:
// accounts, friends, shares, preset order rows, the service address table,
// download tasks and files, the message cache and local album entries.
#pragma once
#include <stdint.h>

#include <string>
#include <type_traits>

#include "vms-libs/util/qzarraylist.h"

// One IPCUSERACCOUNT row. password and token stay empty: they are never
// written to or read from the file.
struct UserAccountRecord {
  char account[128];
  char password[128];
  char token[128];
  char alias[64];
  int32_t state;
  int32_t savePassword;
  int64_t loginOrder;
  int64_t lastLoginTime;
  int64_t addTime;
  int64_t accountIndex;
  char localVmsUrl[256];
  int32_t localVmsPort;
  int32_t local;  // 0 cloud account, 1 local VMS account
  char vmsName[256];
  char vmsId[256];
};

struct SystemUserAccountRecord {
  char name[128];
  char password[128];  // always empty
};

// One IPCSHAREDID row as the friend tasks use it.
struct SharedIdEntry {
  char nickName[64];
  char sharerId[64];
};

// Periods the IPCSharerInfo table keeps of a share; the record holds the
// seven a cloud share may carry.
#define IPC_SHARE_PERIODS 4
#define IPC_SHARE_MAX_PERIODS 7
#define IPC_SHARE_TEXT_SIZE 128
// Texts of the share context's record beyond what the table keeps.
#define IPC_SHARE_ALIAS_SIZE 64
#define IPC_SHARE_NAME_SIZE 64
#define IPC_SHARE_PASSWORD_SIZE 124

// One period of a share: w0 the weekday bits, w1..w4 start and end times.
struct IPCSharePeriod {
  int32_t w[5];
};

// The share record of the share context.
struct IPCShareInfo {
  IPCShareInfo();
  char shareId[65];
  int64_t deviceId;
  char cloudDeviceId[65];
  int32_t channel;
  int32_t deviceKind;  // 1 = recorder
  char owner[IPC_SHARE_TEXT_SIZE];
  int32_t online;      // the list-state entry of list 0
  int32_t seqNum;
  int32_t periodCount;
  IPCSharePeriod periods[IPC_SHARE_MAX_PERIODS];
  int32_t permission;  // device_share bits
  int32_t enable;      // 1 when created
  int32_t nvrFlag;
  int32_t multiSensorFlag;
  int32_t shareKind;  // 0 intimate, 1 social
  char sharer[IPC_SHARE_TEXT_SIZE];
  // Kept in memory only (the share context's).
  int64_t createdTime;
  char alias[IPC_SHARE_ALIAS_SIZE];  // the device's
  char shareName[IPC_SHARE_NAME_SIZE];
  int32_t expiry[5];  // social: year, month, day, hour, minute (local)
  int32_t platforms;  // social: platform bits
  char password[IPC_SHARE_PASSWORD_SIZE];  // social
  char sharerAlias[IPC_SHARE_ALIAS_SIZE];  // from the friend list
};

// The Period column: each period as w1 w2 w3 w4 (two digits) and w0 (three
// digits), '#' between periods; at most four periods are written, and a
// value is held to its digits so that it cannot spill into the next field.
std::string FormatSharePeriods(const IPCShareInfo& share);
// Takes a Period text apart into the record (at most four periods).
void ParseSharePeriods(const char* text, IPCShareInfo* share);

// An IPCPRESETORDER row as the upgrade reads it.
struct PresetOrderRow {
  int64_t deviceId;
  int32_t channelId;
  int32_t presetId;
  char fileUrl[512];
};

#define SERVICE_URL_SIZE 256

struct ServiceUrlHostPort {
  char url[SERVICE_URL_SIZE];
  char host[SERVICE_URL_SIZE];
  int32_t port;
};

// The engine context's cloud service addresses of one region.
struct ServiceUrlTable {
  char stun[SERVICE_URL_SIZE];
  char newCaRelay[SERVICE_URL_SIZE];
  char newCaRelays[SERVICE_URL_SIZE];
  char relay[SERVICE_URL_SIZE];
  char relays[SERVICE_URL_SIZE];
  char relayMaster[SERVICE_URL_SIZE];
  char storage[SERVICE_URL_SIZE];
  char hls[SERVICE_URL_SIZE];
  char stat[SERVICE_URL_SIZE];
  ServiceUrlHostPort deviceManager;
  ServiceUrlHostPort msg;
  ServiceUrlHostPort msgPush;
  ServiceUrlHostPort wifi;
  ServiceUrlHostPort msgAlarm;
};
static_assert(sizeof(ServiceUrlTable) == 4884, "service address table");

// Download centre records; their texts grow as needed and each record owns
// its own (a copy keeps its texts whatever becomes of the source).
class IPCDownloadTaskInfo {
 public:
  IPCDownloadTaskInfo() = default;
  IPCDownloadTaskInfo(const IPCDownloadTaskInfo&) = default;
  IPCDownloadTaskInfo& operator=(const IPCDownloadTaskInfo&) = default;
  virtual ~IPCDownloadTaskInfo() = default;
  // Empties the three texts.
  void DestroyStrings();

  int64_t id = 0;
  std::string account;
  std::string fileName;
  double size = 0;
  std::string filePath;
  int32_t fileType = 0;
};

struct EvidenceDownloadTaskInfo : IPCDownloadTaskInfo {
  std::string vmsId;
  std::string fileKey;
  int64_t evidenceId = 0;
  std::string downloadFileName;
};

struct VideoDownloadTaskInfo : IPCDownloadTaskInfo {
  int64_t startTime = 0;
  int64_t endTime = 0;
  std::string fileId;
  int64_t deviceId = 0;
  int32_t channel = 0;
  std::string eventType;
  int32_t format = 0;
  int32_t speedPriority = 0;
};

struct DownloadTaskRecord {
  // Empties the three texts.
  void DestroyStrings();

  int64_t id = 0;
  std::string account;
  std::string fileName;
  double size = 0;
  int64_t downloadTime = 0;
  std::string downloadLocation;
};

// The text as a string; empty for a null or empty text.
inline std::string ToStdString(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

#define IPC_CACHE_RESOURCES 8
#define IPC_CACHE_RESOURCE_SIZE 64

// A cached message: its first word and up to eight resource texts.
class IPCCacheMessage {
 public:
  IPCCacheMessage();
  // Keeps at most eight texts, each cut to 63 characters.
  void SetResources(const char* const* texts, int32_t count);
  // Empties every resource text; the count becomes 0. 0.
  int32_t ClearResources();
  int64_t messageId;
  int32_t resourceCount;
  char resources[IPC_CACHE_RESOURCES][IPC_CACHE_RESOURCE_SIZE];
};

class IPCCacheDeviceForMessage {
 public:
  IPCCacheDeviceForMessage();
  char deviceId[65];
  int32_t channel;  // -1 at construction
  QZArrayList<IPCCacheMessage> messages;
};

struct IPCLocalAlbumEntry {
  char name[256];
};
