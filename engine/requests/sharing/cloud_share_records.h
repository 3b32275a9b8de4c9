// The cloud's share record: what the share list replies fill and what the
// share requests (intimate and social) read. Texts are NUL-terminated
// within their field; the period, permission and platform lists are joined
// with '|' on the wire and held here item by item.
#pragma once
#include <stdint.h>

#define QZW_SHARE_TEXT_BYTES 256
#define QZW_SHARE_NAME_BYTES 32
#define QZW_SHARE_LIST_ITEMS 16

// The intimate share's part.
struct QZWShareIntimateData_s {
  char periods[QZW_SHARE_LIST_ITEMS][QZW_SHARE_TEXT_BYTES];  // "hhmmhhmm-mask"
  int32_t periodCount;
  char permissions[QZW_SHARE_LIST_ITEMS][QZW_SHARE_TEXT_BYTES];
  int32_t permissionCount;
  char groupId[QZW_SHARE_TEXT_BYTES];
};

// The social share's part.
struct QZWShareSocialData_s {
  char password[QZW_SHARE_TEXT_BYTES];
  char datetime[QZW_SHARE_TEXT_BYTES];  // "YYYYMMDDhhmm"
  char platforms[QZW_SHARE_LIST_ITEMS][QZW_SHARE_TEXT_BYTES];
  int32_t platformCount;
  char uploaderKey[QZW_SHARE_TEXT_BYTES];
  char tokenType[QZW_SHARE_TEXT_BYTES];
  int32_t streamType;
  int32_t protocol;
  char relayServer[QZW_SHARE_TEXT_BYTES];
  int32_t relayPort;
  int32_t relaysPort;
  char relayRequestUrl[QZW_SHARE_TEXT_BYTES];
  char localRequestUrl[QZW_SHARE_TEXT_BYTES];
  char relayVersion[QZW_SHARE_TEXT_BYTES];
};

struct QZWShareInfo_s {
  char shareId[QZW_SHARE_TEXT_BYTES];
  char deviceId[QZW_SHARE_TEXT_BYTES];
  char ownerUserName[QZW_SHARE_TEXT_BYTES];
  char sharerUserName[QZW_SHARE_TEXT_BYTES];
  char version[QZW_SHARE_TEXT_BYTES];
  char name[QZW_SHARE_NAME_BYTES];
  int32_t type;  // 0 device (intimate), 1 social
  // Only the part of the type is used.
  QZWShareIntimateData_s intimate;
  QZWShareSocialData_s social;
  char shareCreatedTime[QZW_SHARE_TEXT_BYTES];
  int32_t shareExpiresIn;  // seconds
  int32_t shareType;       // 0 an account, 1 a barcode
  char subDevice[QZW_SHARE_TEXT_BYTES];
  char category[QZW_SHARE_TEXT_BYTES];
  int32_t seqNum;
  char seqId[QZW_SHARE_TEXT_BYTES];
  char alias[QZW_SHARE_TEXT_BYTES];
  int32_t isOnline;
  char deviceType[QZW_SHARE_TEXT_BYTES];
  int64_t deviceMac;
  int32_t enable;
};

// One item of the share list requests and of their per-item results.
struct QZWShareItem_s {
  int32_t errorCode;
  // The account and device of a group share's result; the other share
  // requests neither set nor read them.
  char sharerUserName[QZW_SHARE_TEXT_BYTES];
  char deviceId[QZW_SHARE_TEXT_BYTES];
  char shareId[QZW_SHARE_TEXT_BYTES];
  char subDevice[QZW_SHARE_TEXT_BYTES];
  int32_t reservedNumber;  // neither set nor read by the share requests
  int32_t action;          // 0 reject, 1 accept
  int32_t seqNum;
};

// Share ids one list of a share switch request names at most.
#define QZW_SHARE_ENABLE_IDS_MAX 100
// Accounts and devices one group share request names at most.
#define QZW_SHARE_GROUP_ACCOUNTS_MAX 100
#define QZW_SHARE_GROUP_DEVICES_MAX 100

// A caller's buffer of per-share results: count is how many were written.
struct QZWShareItemsOut {
  QZWShareItem_s* items;
  int capacity;
  int count;
};
