// Records of the VMS request family: what the video-management server's
// replies are read into. Texts are NUL-terminated arrays of the capacity
// named (terminator included); a longer reply text is cut to it.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "vms-libs/util/qzarraylist.h"

#define QZW_VMS_MESSAGE_SIZE 400
#define QZW_VMS_TEXT_SIZE 128
#define QZW_VMS_STATUS_URL_SIZE 128
#define QZW_VMS_SESSION_SIZE 288
#define QZW_VMS_COOKIE_SIZE 300
#define QZW_VMS_CSRF_SIZE 64

// The status a write request of the family fills: the server's message and
// its code (0 for success).
struct QZWVMSResult_s {
  char message[QZW_VMS_MESSAGE_SIZE];
  int32_t errorCode;
};

// The page of a paged reply, from its "page" object; a key the reply lacks
// keeps the value its reader starts with.
struct QZWPageInfo_s {
  int32_t first;
  int32_t last;
  int32_t number;
  int32_t numberOfElements;
  int32_t size;
  int32_t totalElements;
  int32_t totalPages;
};

// One organisation of the user, from an entry of "vmsInfoList".
struct QZWEnterprises_s {
  char vmsId[QZW_VMS_TEXT_SIZE];
  char vmsName[QZW_VMS_TEXT_SIZE];
  char onlineStatus[QZW_VMS_TEXT_SIZE];
  char ownerAccountId[QZW_VMS_TEXT_SIZE];
  char timeZone[QZW_VMS_TEXT_SIZE];
  char url[QZW_VMS_TEXT_SIZE];
  int32_t local;  // 0 for a "cloud" organisation, else 1
  uint8_t dstEnable;
  int64_t dstOffset;
  int32_t dstStartMonth, dstStartSerial, dstStartDay, dstStartHour, dstStartMinute;
  int32_t dstEndMonth, dstEndSerial, dstEndDay, dstEndHour, dstEndMinute;
};

// A user's role in a site.
struct QZWVMSPermission_s {
  char roleName[QZW_VMS_TEXT_SIZE];
  char roleId[QZW_VMS_TEXT_SIZE];
};

// The launch status values of the cloud-access launch.
enum QZWVmsLaunchStatus : int32_t {
  QZW_VMS_LAUNCHING = 1,
  QZW_VMS_LAUNCH_READY = 2,
  QZW_VMS_LAUNCH_FAILED = 3,
};

#define QZW_VMS_ROLE_SIZE 400
#define QZW_VMS_ZONE_SIZE 448
// How deep the tree readers follow "subs": deeper nodes are not read (no
// site tree of a real organisation comes near it).
#define QZW_VMS_TREE_DEPTH_MAX 64
// The most region ids one device-count request carries.
#define QZW_VMS_REGION_IDS_MAX 256

// One site of a site list.
struct QZWVMSProject_s {
  int64_t siteId;
  char siteName[QZW_VMS_TEXT_SIZE];
  int32_t siteLevel;
  int32_t hasChildren;
  int32_t hasDevices;
  int32_t siteDeviceNum;
  char roleType[QZW_VMS_ROLE_SIZE];
  char timeZone[QZW_VMS_ZONE_SIZE];
};

// One region of a region list; project and parent ids keep the 64-bit
// values the server gives.
struct QZWVMSRegion_s {
  int32_t hasChildren;
  int32_t levelOrder;
  int64_t parentId;
  int64_t projectId;
  int32_t regionId;
  int32_t regionLevel;
  char regionName[QZW_VMS_TEXT_SIZE];
};

// The number of devices of one region.
struct QZWRegionDeviceNum_s {
  int32_t regionId;
  int32_t deviceNum;
  int32_t parentId;
};

// One node of a site forest or site device tree, in depth-first order.
struct QZWVMSProjectForest_s {
  int64_t id;  // -1 when missing
  char name[QZW_VMS_TEXT_SIZE];
  char role[QZW_VMS_TEXT_SIZE];
  int32_t lvl;       // -1 when missing
  int64_t parentId;  // 0 for a top node
  int32_t devNum;    // the site device tree only
};

// One camera of a forest node.
struct QZWVMSForestIpc_s {
  int64_t id;
  int64_t pid;
  int32_t channel;
  char name[QZW_VMS_TEXT_SIZE];
  int32_t status;
};

// One recorder of a forest.
struct QZWVMSForestNvr_s {
  int64_t id;
  char name[QZW_VMS_TEXT_SIZE];
};

// The resource of an alarm whose first resource is JSON null.
#define QZW_VMS_NO_RESOURCE "00000000000000"
#define QZW_VMS_ALARM_IDS_MAX 1000

// One alarm message.
struct QZWAlarm_s {
  int64_t id;
  int64_t siteId;
  int64_t time;
  int64_t sourceId;
  int64_t typeCode;
  int32_t sourceType;
  int32_t channelNum;
  int32_t storageKind;  // 0: the key is a "fileKey", 1: a "storageUuid"
  char fileKey[QZW_VMS_TEXT_SIZE];
  char sourceName[QZW_VMS_TEXT_SIZE];
  char type[QZW_VMS_TEXT_SIZE];
  int32_t readMark;
  char sitePath[QZW_VMS_MESSAGE_SIZE];
  char resource[QZW_VMS_TEXT_SIZE];
  int64_t startTime;
  int32_t duration;
};

// One alarm event type.
struct QZWAlarmType_s {
  int32_t code;
  int32_t categories;
  char name[QZW_VMS_TEXT_SIZE];
};

// One count of unread alarms.
struct QZWUnreadAlarmNum_s {
  int64_t count;
};

#define QZW_VMS_COMPONENT_TEXT_SIZE 256

// The relay or STUN server of a device.
struct QZWRelayServer_s {
  char url[QZW_VMS_TEXT_SIZE];
  int32_t port;
  int32_t ssl;
  int32_t deviceUrl;
};

// One component of the server.
struct QZWServerComponent_s {
  char name[QZW_VMS_COMPONENT_TEXT_SIZE];
  char version[QZW_VMS_COMPONENT_TEXT_SIZE];
};

#define QZW_VMS_ADDED_NAME_SIZE 132
#define QZW_VMS_DEVICE_IDS_MAX 1000

// One favorites folder.
struct QZWFavorites_s {
  int64_t id;
  int64_t parentId;  // child lists only
  char name[QZW_VMS_TEXT_SIZE];
  int32_t hasChildren;
  int32_t hasDevice;
};

// One device of a favorites folder.
struct QZWFavoritesDevice_s {
  int64_t id;           // -1 when missing
  int64_t favoritesId;  // -1
  int64_t siteId;       // -1
  int32_t channel;
  char deviceName[QZW_VMS_TEXT_SIZE];
  char channelName[QZW_VMS_TEXT_SIZE];
  char siteName[QZW_VMS_TEXT_SIZE];
  int32_t online;  // "onlineStatus" exactly "ONLINE"
  int32_t supportCloudStorage;
  int32_t parentOnline;  // "parentOnlineStatus" exactly "ONLINE"
};

// The reply of adding devices to a folder, and the result of each.
struct QZWFavoritesAddResult_s {
  char message[QZW_VMS_MESSAGE_SIZE];
  int32_t errorCode;
  int32_t totalNum;
  int32_t failNum;
};
struct QZWFavoritesDeviceResult_s {
  int64_t id;
  int32_t errorCode;
  char name[QZW_VMS_ADDED_NAME_SIZE];
};

// One window of a view.
struct QZWViewDevice_s {
  char devId[QZW_VMS_TEXT_SIZE];
  char deviceName[QZW_VMS_TEXT_SIZE];
  int64_t siteId;       // -1 when missing
  int64_t deviceId;     // -1
  int32_t windowNumId;  // -1
  int32_t hasAuth;      // 0
};

// One view, and the page of the view list (-1 for a missing value).
struct QZWView_s {
  char name[QZW_VMS_TEXT_SIZE];
  int32_t type;
  int64_t id;
  int32_t deviceNum;
  int32_t screenNum;
};
struct QZWViewPageInfo_s {
  int32_t number;
  int32_t numberOfElements;
  int32_t size;
  int32_t totalElements;
  int32_t totalPages;
};

#define QZW_VMS_ALARM_PAGE_SOURCES_MAX 300
#define QZW_VMS_ALARM_PAGE_TYPES_MAX 64

// The query of one page of alarm messages: each value is sent only when
// it says something (a list not empty, a text not empty, a time not 0,
// the size above 0, the number and the read status 0 or more). Sort row i
// is name i with direction i.
struct QZWAlarmPageQuery_s {
  std::vector<int64_t> sourceIds;
  int32_t size = 0;
  int32_t number = -1;
  std::vector<std::string> sortNames;
  std::vector<std::string> sortDirections;
  std::string source;
  std::vector<int32_t> types;
  int64_t startTime = 0;
  int64_t endTime = 0;
  int32_t readStatus = -1;
};

// One file of an evidence (-1 for a missing number).
struct QZWEvidenceFile_s {
  int64_t fileId;
  char fileName[129];
  char fileKey[256];
  int64_t fileSize;
};

// The plain values of an evidence (-1 for a missing id or time, texts
// empty): the part the reader's field table walks by offset.
struct QZWEvidenceRecordHead {
  int64_t id;
  char name[65];
  int64_t typeTagId;
  char typeTagName[33];
  int64_t resultTagId;
  char resultTagName[33];
  int64_t deviceId;
  char deviceName[QZW_VMS_TEXT_SIZE];
  int64_t eventTime;
  int64_t updateTime;
  char description[129];
  char tags[512];
};

// One evidence, owning its files: they are deleted with the record.
struct QZWEvidenceRecord : QZWEvidenceRecordHead {
  QZArrayList<QZWEvidenceFile_s> fileList;
};

// An evidence of a file page, owning its files likewise.
struct QZWEvidenceSimpleRecord {
  int64_t id;
  char name[65];
  QZArrayList<QZWEvidenceFile_s> fileList;
};

// One predefined tag.
struct QZWEvidenceTag_s {
  int64_t id;
  char name[33];
  char operation[32];
  char type[39];
};

// The query of one evidence page: each id and time sent only when above
// 0, the search text when not empty; sort row i is name i with direction i.
struct QZWEvidencePageQuery_s {
  int64_t typeTagId = 0;
  int64_t resultTagId = 0;
  int64_t deviceId = 0;
  int64_t startTime = 0;
  int64_t endTime = 0;
  std::string searchValue;
  std::vector<std::string> sortNames;
  std::vector<std::string> sortDirections;
  int32_t number = -1;
  int32_t size = 0;
};

// One device or channel of a site, as the site device list gives it.
#define QZW_VMS_SITE_DEVICE_TEXT_BYTES 128
struct QZWSiteDevice_s {
  int64_t id;  // -1 when missing
  char deviceName[QZW_VMS_SITE_DEVICE_TEXT_BYTES];
  char channelName[QZW_VMS_SITE_DEVICE_TEXT_BYTES];
  int32_t online;  // 1 only for the status "ONLINE"
  int64_t siteId;    // -1 when missing
  int64_t parentId;  // -1 when missing
  int64_t capability;
  int32_t channel;
};

