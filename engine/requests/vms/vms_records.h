// Records of the VMS request family: what the video-management server's
// replies are read into. Texts are NUL-terminated arrays of the capacity
// named (terminator included); a longer reply text is cut to it.
#pragma once
#include <stdint.h>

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
