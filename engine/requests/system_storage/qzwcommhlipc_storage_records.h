// Records of the storage, record-plan, playback and recorder channel
// manager requests: what their parsers fill and their builders take.
//
// Every record is plain and zeroed by its caller; a parser leaves a field
// the reply lacks as the caller set it.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_blocks.h"
#include "engine/device/ipc_device_records.h"

// The disks one hard-disk list may hold; a reply listing more is refused
// whole (the device model's disk table has this room).
#define QZW_HARDDISK_CAPACITY IPC_DEVICE_HARD_DISKS
// The storage record of a camera or recorder holds three disks.
#define QZW_STORAGE_CAPACITY IPC_DEVICE_STORAGES
// Upload strategies: one per channel index.
#define QZW_UPLOAD_CHANNELS 256
// Playback scale values of one reply.
#define QZW_SCALE_CAPACITY 16
#define QZW_SCALE_TEXT_SIZE 16
// Intervals of a camera's condensed video.
#define QZW_CONDENSE_INTERVALS 6
// A text of the channel manager's records.
#define QZW_CHM_TEXT_SIZE 256
// Channels one channel-manager delete names at most (the schema's "ids").
#define QZW_CHM_DELETE_IDS 64
// The field list of channel sections (record plans).
#define QZW_RECORD_PLAN_FIELDS_SIZE 512
// Channel lists of playback seeks, recording searches and the event and
// media lists: a recorder's channels at most.
#define QZW_PLAYBACK_CHANNELS IPC_DEVICE_MAX_CHANNELS
// Event and media type lists of one media-list request.
#define QZW_MEDIA_TYPE_LIST 32
// Rows of one reply the list counts report at most: a day's recordings of
// one search, the days of one year search (a leap year), and the entries of
// one event or media list page.
#define QZW_SEARCH_VIDEO_RESULTS 1024
#define QZW_SEARCH_YEAR_RESULTS 366
#define QZW_PLAYBACK_LIST_RESULTS 1024
// A calendar day "YYYYMMDD" and its end.
#define QZW_PLAYBACK_DATE_SIZE 9
#define QZW_MEDIA_FILE_ID_SIZE 64

// One disk of "hd_info" or "sd_info".
struct HarddiskInfoEntry {
  char diskName[IPC_DISK_NAME_SIZE];
  int32_t rwAttr;  // 0 rw, 1 r, 2 w
  char freeSpace[IPC_DISK_SPACE_TEXT_SIZE];
  char totalSpace[IPC_DISK_SPACE_TEXT_SIZE];
  char videoFreeSpace[IPC_DISK_SPACE_TEXT_SIZE];
  char videoTotalSpace[IPC_DISK_SPACE_TEXT_SIZE];
  int32_t status;  // 0 none .. 4 formatting .. 10 hibernation
  int32_t detectStatus;
  int32_t type;  // 0 local, 1 remote
  int64_t recordDuration;
  int64_t recordFreeDuration;
  int64_t recordStartTime;
  int32_t loopRecordStatus;
  int32_t writeProtect;
};
typedef HarddiskInfoEntry DiskInfo;

// One channel's weekly record plan, Sunday first.
struct RecordPlanChannel {
  int32_t enabled;
  DayPlan days[IPC_WEEK_DAYS];
};

struct PlanAdvanceConfig {
  int32_t preRecord;    // 5..30 s
  int32_t delayRecord;  // 0..600 s
};

// The device record keeps it whole (24 bytes); unread slots stay 0.
struct CondenseVideoIntervals {
  int32_t intervals[QZW_CONDENSE_INTERVALS];
};
static_assert(sizeof(CondenseVideoIntervals) == sizeof(IPCDeviceSettings::condenseVideoInterval),
              "the condensed-video intervals are stored as the device's block");

// One recording of a media list; the times are seconds since 1970.
struct MediaListEntry {
  char fileId[QZW_MEDIA_FILE_ID_SIZE];
  int64_t startTime;
  int64_t endTime;
  int32_t size;
  int32_t eventType;
  int32_t mediaType;
  int32_t channel;
  int32_t index;
};

struct QZWScaleCapability_s {
  char value[QZW_SCALE_TEXT_SIZE];
  int32_t changePts;
};

// A camera for the recorder to add. The password stays here: only its
// cipher text travels.
struct QZWChmAddCamera_s {
  char password[QZW_CHM_TEXT_SIZE];
  char port[QZW_CHM_TEXT_SIZE];
  char connectProt[QZW_CHM_TEXT_SIZE];
  char uuid[QZW_CHM_TEXT_SIZE];
  char ip[QZW_CHM_TEXT_SIZE];
};

struct QZWChmAddedDev_s {
  int32_t id;
  int32_t ip;  // IPv4 address as a number
  int32_t port;
  int32_t reserved;
  int64_t mac;
  int32_t vender;
  int32_t online;
  int32_t passwdStrength;
  char connectProt[QZW_CHM_TEXT_SIZE];
  char name[QZW_CHM_TEXT_SIZE];
  char previewPolicy[QZW_CHM_TEXT_SIZE];
  char manufacturers[QZW_CHM_TEXT_SIZE];
};

struct QZWChmChnInfo_s {
  int32_t id;
  int32_t ip;
  int32_t fps;
  int32_t port;
  int32_t vender;
  int32_t online;
  int32_t record;
  int32_t stream;
  int32_t motionDet;
  int32_t resolution;
  int32_t passwdStrength;
  int64_t mac;
  char capability[QZW_CHM_TEXT_SIZE];
  char previewPolicy[QZW_CHM_TEXT_SIZE];
  char connectProt[QZW_CHM_TEXT_SIZE];
  char manufacturers[QZW_CHM_TEXT_SIZE];
  char name[QZW_CHM_TEXT_SIZE];
  char rate[QZW_CHM_TEXT_SIZE];
};

struct QZWChmAddedEntry_s {
  int32_t id, authResult, connStatus, capability, vender, ifidx, online, addByUrl;
  char name[QZW_CHM_TEXT_SIZE];
  char alias[QZW_CHM_TEXT_SIZE];
  char username[QZW_CHM_TEXT_SIZE];
  char ciphertext[QZW_CHM_TEXT_SIZE];
  char ip[QZW_CHM_TEXT_SIZE];
  char passwdStrength[QZW_CHM_TEXT_SIZE];
  char rtspProt[QZW_CHM_TEXT_SIZE];
  char manufacturers[QZW_CHM_TEXT_SIZE];
  char port[QZW_CHM_TEXT_SIZE];
  char uuid[QZW_CHM_TEXT_SIZE];
  int64_t mac;
  char macText[QZW_CHM_TEXT_SIZE];  // not filled by the parser
  char connectProt[QZW_CHM_TEXT_SIZE];
};

struct QZWChmProbeEntry_s {
  int32_t vender, ifidx, newDevice, factoryDefault, status;
  char port[QZW_CHM_TEXT_SIZE];
  char ip[QZW_CHM_TEXT_SIZE];
  char uuid[QZW_CHM_TEXT_SIZE];
  char name[QZW_CHM_TEXT_SIZE];
  char connectProt[QZW_CHM_TEXT_SIZE];
  char reserved[260];  // not filled by the parser
  int64_t mac;
};

#define QZW_CHM_ADD_IP_SIZE 48
