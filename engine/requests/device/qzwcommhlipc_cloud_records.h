// Records of the device's own cloud connection and of its cloud firmware
// update, as the device request object's parsers fill them. Their layouts
// are those of the device model's blocks that keep them (the upgrade-info
// block, the cloud status and client info blocks), so a reader copies a
// record whole.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define QZW_UPGRADE_TEXT_SIZE 256
#define QZW_RELEASE_LOG_SIZE 1024
// The release log as the device sends it, before its escaped line breaks
// are turned into line feeds: room for a log that fills the record's field
// once normalised; a longer one is cut to the field.
#define QZW_RELEASE_LOG_WORK_SIZE 4096
// Where the device takes a local upgrade's file (a path on the device).
#define QZW_FIRMWARE_URL_SIZE 256

// What the device's firmware check found (group "new_firmware").
struct QZWNewFirmwareFlags_s {
  int32_t fwUpdateType;
  int32_t notShow;
  int32_t fwNewNotify;  // 1: a new firmware is offered
};

// The firmware offered (group "upgrade_info").
struct QZWUpgradeInfo_s {
  char type[QZW_UPGRADE_TEXT_SIZE];
  char releaseDate[QZW_UPGRADE_TEXT_SIZE];
  char releaseLog[QZW_RELEASE_LOG_SIZE];  // line breaks as single line feeds
  char releaseLogUrl[QZW_UPGRADE_TEXT_SIZE];
  char downloadUrl[QZW_UPGRADE_TEXT_SIZE];
  char location[QZW_UPGRADE_TEXT_SIZE];
  char version[QZW_UPGRADE_TEXT_SIZE];
};
static_assert(sizeof(QZWUpgradeInfo_s) == 2560, "the device model's upgrade-info block is 2560 bytes");

// The device's binding and its cloud login (group "device_status").
struct QZWCloudDeviceStatus_s {
  int32_t bindStatus;
  int32_t loginStatus;
  int32_t accountStatus;
};
static_assert(sizeof(QZWCloudDeviceStatus_s) == 12, "the device model's cloud status block is 12 bytes");

// The device's cloud client: its connection and its firmware download
// (group "client_info").
struct QZWCloudClientInfo_s {
  int32_t disconnectReason;
  int32_t connectStatus;
  int32_t fwDownloadStatus;
  int32_t reconnectTime;
  int32_t fwDownloadProgress;
  int32_t fwVerifyStatus;
};
static_assert(sizeof(QZWCloudClientInfo_s) == 24, "the device model's cloud client block is 24 bytes");
