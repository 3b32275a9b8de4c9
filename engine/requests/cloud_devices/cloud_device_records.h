// Reply records of the cloud device requests: the account's devices (a
// list, a page or one device), the offline times, the cloud-storage state
// and the location of IP addresses. Every text field is NUL-terminated
// within its size; the parsers cut longer reply texts to fit.
#pragma once
#include <stdint.h>

// A cloud device id is 40 characters on the wire; records keep room for
// longer forms the cloud may hand out later.
#define QZW_CLOUD_DEVICE_ID_LENGTH 40
#define QZW_CLOUD_DEVICE_TEXT_SIZE 256
#define QZW_CLOUD_DEVICE_ALIAS_SIZE 65
#define QZW_CLOUD_DEVICE_FW_ID_SIZE 512
#define QZW_CLOUD_DEVICE_HW_ID_SIZE 263
#define QZW_CLOUD_DEVICE_KEPT_SIZE 321
#define QZW_CLOUD_DEVICE_ID_SIZE 516
#define QZW_CLOUD_DEVICE_HW_VER_SIZE 512
#define QZW_CLOUD_DEVICE_SERVER_URL_SIZE 263
// The schema caps "limit" at this: a page never holds more devices.
#define QZW_CLOUD_DEVICE_PAGE_MAX 20
// The highest "index" a page request may name.
#define QZW_CLOUD_DEVICE_INDEX_MAX 256

// The 64-character form some replies use, with its terminator.
#define QZW_CLOUD_DEVICE_ID_TEXT_SIZE 65
// The most ids (or addresses) one list request carries.
#define QZW_CLOUD_DEVICE_LIST_MAX 64
// "appServerUrl" of the QR-code status reply.
#define QZW_CLOUD_STATUS_URL_SIZE 256

// The QR code of a device ("qrCode" of getQRCodeByDeviceId, 16 characters).
#define QZW_CLOUD_QR_CODE_SIZE 17
// "storageVersion" (16 characters) and "reportTime" read as text (128).
#define QZW_CLOUD_STORAGE_VERSION_SIZE 17
#define QZW_CLOUD_REPORT_TIME_SIZE 129
// One "offlineTime" text of the offline-time reply.
#define QZW_CLOUD_OFFLINE_TIME_SIZE 64
// An address and its place, as getIpInfo takes and answers them.
#define QZW_IP_INFO_IP_SIZE 48
#define QZW_IP_INFO_LOCATION_SIZE 256

// The local password sent when a bind names none. The cloud requires a
// "localPassword" on every bind; this marker tells it that no local password
// was checked. It is a value of the protocol, not a secret of anybody's, but
// it is sent under a password key and so never logged.
#define QZW_CLOUD_BIND_NO_CHECK_PASSWORD "vwwfl"

// One cloud device (a "deviceList" entry, or the getDeviceInfo reply).
struct QZWCloudDeviceInfo_s {
  char deviceModel[QZW_CLOUD_DEVICE_TEXT_SIZE];
  char deviceType[QZW_CLOUD_DEVICE_TEXT_SIZE];
  char deviceName[QZW_CLOUD_DEVICE_TEXT_SIZE];
  char alias[QZW_CLOUD_DEVICE_ALIAS_SIZE];
  char fwId[QZW_CLOUD_DEVICE_FW_ID_SIZE];
  char hwId[QZW_CLOUD_DEVICE_HW_ID_SIZE];
  int64_t deviceMac;  // the MAC address as a number
  // The caller's own text; no parser writes it.
  char kept[QZW_CLOUD_DEVICE_KEPT_SIZE];
  char deviceId[QZW_CLOUD_DEVICE_ID_SIZE];
  char deviceHwVer[QZW_CLOUD_DEVICE_HW_VER_SIZE];
  char appServerUrl[QZW_CLOUD_DEVICE_SERVER_URL_SIZE];  // the device's regional app server
  int32_t status;                                       // 0 offline, 1 online
  int32_t isSameRegion;                                 // 1 when the device's region is the account's
};

// One address and where it is.
struct QZWIpInfo_s {
  char ip[QZW_IP_INFO_IP_SIZE];
  char location[QZW_IP_INFO_LOCATION_SIZE];
};
