// The cloud requests the login road and the cloud tasks make, in one place:
// the business token and the face comparison of the cloud-service object, the sign-in and sign-out
// of the account objects and the device-group pages of the device-management
// object. Each is a thin call of its request class; keeping them together
// keeps the tasks free of the classes' argument orders and gives the road
// one record per group-page item.
//
// Threads: the caller's; the request objects guard their engines.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/cloud_service_records.h"
#include "vms-libs/util/record_queue.h"

class QZWCOMMHL;

#define IPC_BIZ_SERVICE_ID "ipc.appService"
#define IPC_BIZ_TOKEN_BYTES QZWCOMM_TOKEN_SIZE
#define IPC_BIZ_URL_BYTES QZWCOMM_TEXT_SIZE
#define IPC_GROUP_PAGE_LIMIT 128
#define IPC_GROUP_PAGE_ID_BYTES 512
#define IPC_GROUP_BITMAP_BYTES 257
#define IPC_GROUP_SEQ_ID_BYTES 256
#define IPC_GROUP_FIRST_SEQ_ID "-1"

// One device of a group page (1540 bytes): its id, the channel bitmap and,
// on alarm pages, the three switch bitmaps. A bitmap's last character is
// channel 0.
struct IPCGroupPageItem {
  char deviceId[IPC_GROUP_PAGE_ID_BYTES];
  char channelBitmap[IPC_GROUP_BITMAP_BYTES];
  char alarmSwitch[IPC_GROUP_BITMAP_BYTES];
  char cameraAlarmSwitch[IPC_GROUP_BITMAP_BYTES];
  char videoBlockSwitch[IPC_GROUP_BITMAP_BYTES];
};

// One group of the account's group list.
struct IPCGroupListItem {
  char id[IPC_GROUP_PAGE_ID_BYTES / 2];
  char name[IPC_GROUP_PAGE_ID_BYTES / 2];
  int32_t activeMode;
  int32_t deviceNumber;
};

namespace IPCCloudCalls {

// ---- business token (cloud-service object) ----
// The comm id of the request for IPC_BIZ_SERVICE_ID, or a code below 1.
int32_t RequestBizToken(QZWCOMMHL* service, RecordQueue* answers);
// The token of the answer into token (IPC_BIZ_TOKEN_BYTES); 0, or the
// reader's code (the token is then empty).
int32_t ReadBizToken(QZWCOMMHL* service, int32_t commId, char* token, size_t size);
// Reads the answer's token and gives it to the service object (the working
// copy wiped); ReadBizToken's result.
int32_t StoreBizToken(QZWCOMMHL* service, int32_t commId);

// The app configuration ("showMallConfig") for the OS text and version code.
int32_t RequestAppConfig(QZWCOMMHL* service, const char* osText, int32_t versionCode, RecordQueue* answers);

// ---- face comparison (cloud-service object) ----
// The comm id of the request, or a code below 1.
int32_t RequestComparisonType(QZWCOMMHL* service, const char* deviceId, int32_t channel, RecordQueue* answers);
// The list that raises the visit alarm into *type: 0, or the reader's code.
int32_t ReadComparisonType(QZWCOMMHL* service, int32_t commId, int32_t* type);
// The page after seqId of comparison list type, at most limit visitors.
int32_t RequestVisitorPageOfType(QZWCOMMHL* service, int32_t selector, int32_t type, const char* seqId,
                                 int32_t limit, const char* deviceId, int32_t channel, RecordQueue* answers);
// Up to capacity visitors, *count what was written, the next page's cursor
// into seqId (QZW_VISITOR_SEQUENCE_ID_BYTES): 0, or the reader's code.
int32_t ReadVisitorPageOfType(QZWCOMMHL* service, int32_t commId, char* seqId, QZWVisitor_s* records,
                              int32_t capacity, int32_t* count);

// ---- account (cloud objects) ----
int32_t RequestLogin(QZWCOMMHL* cloud, const char* account, const char* password, RecordQueue* answers);
int32_t RequestLogout(QZWCOMMHL* cloud, RecordQueue* answers);

// ---- device groups (device-management object) ----
int32_t RequestGroupList(QZWCOMMHL* dm, RecordQueue* answers);
// The number of groups of the answer (0 when none or unreadable).
int32_t CountGroups(QZWCOMMHL* dm, int32_t commId);
int32_t ReadGroup(QZWCOMMHL* dm, int32_t commId, int32_t index, IPCGroupListItem* out);
int32_t RequestDevicePage(QZWCOMMHL* dm, const char* groupId, const char* seqId, int32_t limit,
                          RecordQueue* answers);
int32_t RequestAlarmPage(QZWCOMMHL* dm, const char* groupId, int32_t modeId, const char* seqId, int32_t limit,
                         RecordQueue* answers);
// Up to capacity items into items, *count what was written; the next page's
// key into seqId (IPC_GROUP_SEQ_ID_BYTES). alarms 1 reads the switch bitmaps
// too. 0, or the reader's code.
int32_t ReadGroupPage(QZWCOMMHL* dm, int32_t commId, int32_t alarms, IPCGroupPageItem* items, int32_t capacity,
                      int32_t* count, char* seqId);
int32_t RequestUpdateAuthority(QZWCOMMHL* dm, const char* const* deviceIds, int32_t count, RecordQueue* answers);

}  // namespace IPCCloudCalls
