// QZWCOMMHLIPCDM: the request class of the cloud's device-management
// service (the account's device groups, the devices in them, their alarm
// switches and the authority a device grants). Its bodies are
// {"method": <comm>, "params": {...}} posted to "/app?token=<token>".
//
// This is the class frame: construction and re-pointing of the owned engine
// on the device-management schema, and the group record the group-list
// reply fills. The request families are members added beside it.
//
// Threads: as every request class, the caller's; the engine guards itself.
#pragma once
#include <stdint.h>

#include "engine/comm/qzwcommhl.h"

class CommConfig;
struct RecordQueue;

// Device-management calls over the HTTPS pool.
#define QZWCOMMHLIPCDM_PROTOCOL 0x40040
#define QZWCOMMHLIPCDM_TIMEOUT_MS 5000

#define QZW_DEVICE_GROUP_TEXT_SIZE 256
// One character per channel, up to 256 channels.
#define QZW_CHANNEL_BITMAP_SIZE 257
#define QZW_AUTHORITY_MAX_ENTRIES 256
#define QZW_AUTHORITY_TEXT_SIZE 256

// The switch mask of UpdateDeviceAlarmConfig: which switch texts are sent.
#define QZW_ALARM_SWITCH_ALARM 0x1
#define QZW_ALARM_SWITCH_CAMERA 0x2
#define QZW_ALARM_SWITCH_VIDEO_BLOCK 0x4

// One device of a group.
struct QZWDEVICEGROUPDEVICEINFO_s {
  char deviceId[QZW_DEVICE_GROUP_TEXT_SIZE];
  char deviceGroupId[QZW_DEVICE_GROUP_TEXT_SIZE];
  char channelBitmap[QZW_CHANNEL_BITMAP_SIZE];
  char alarmSwitch[QZW_CHANNEL_BITMAP_SIZE];
  char cameraAlarmSwitch[QZW_CHANNEL_BITMAP_SIZE];
  char videoBlockSwitch[QZW_CHANNEL_BITMAP_SIZE];
};

// What a device grants the account ("authorityData").
struct QZWDeviceAuthorityData_s {
  int32_t max_channels;
  int32_t added_chn;
  int32_t video_share;  // boolean
  int32_t chn_count;    // entries of chn_id and chn_name held
  int32_t chn_id[QZW_AUTHORITY_MAX_ENTRIES];
  char chn_name[QZW_AUTHORITY_MAX_ENTRIES][QZW_AUTHORITY_TEXT_SIZE];
  int32_t share_func_count;  // entries of share_func held
  char share_func[QZW_AUTHORITY_MAX_ENTRIES][QZW_AUTHORITY_TEXT_SIZE];
  char version[QZW_AUTHORITY_TEXT_SIZE];  // "<major>.<minor>"
  int32_t reonboarding;
};

// One group of the account ("getDeviceGroupList" entry).
struct QZWDeviceGroup_s {
  char deviceGroupId[QZW_DEVICE_GROUP_TEXT_SIZE];
  char deviceGroupName[QZW_DEVICE_GROUP_TEXT_SIZE];
  int32_t activeMode;
  int32_t deviceNumber;
};

class QZWCOMMHLIPCDM : public QZWCOMMHL {
 public:
  QZWCOMMHLIPCDM(CommConfig* schema, const char* host, int port);
  ~QZWCOMMHLIPCDM() override;

  // Re-points the engine: 0, or -1 when the engine refuses.
  [[nodiscard]] int Reinit(CommConfig* schema, const char* host, int port);

  // ---- Group requests ("do" calls to "/app?token="; each returns the comm
  // id, or the first failing setter's code with nothing sent) ----
  int AddDeviceGroup(const char* deviceGroupName, RecordQueue* outQueue);
  // The new group's id (QZW_DEVICE_GROUP_TEXT_SIZE): 0 or -1.
  int OnAddDeviceGroup(char* deviceGroupId, int commId);
  int DeleteDeviceGroup(const char* deviceGroupId, RecordQueue* outQueue);
  int SetDeviceGroupName(const char* deviceGroupId, const char* deviceGroupName, RecordQueue* outQueue);
  int UpdateModeForDeviceGroup(const char* deviceGroupId, int activeMode, RecordQueue* outQueue);
  int GetDeviceGroupList(RecordQueue* outQueue);
  // The number of groups the reply holds.
  int GetDeviceGroupCount(int commId);
  // Group index of "deviceGroupList": 0, or -1 when any of its four values
  // is missing (those present are copied).
  int OnGetDeviceGroupList(QZWDeviceGroup_s* group, int index, int commId);

  // ---- Devices of a group; count entries of devices (at most 256) ----
  int GetDeviceListInDeviceGroupByPage(const char* deviceGroupId, const char* seqId, int limit, RecordQueue* outQueue);
  int MoveDeviceBetweenDeviceGroup(const QZWDEVICEGROUPDEVICEINFO_s* devices, int count, const char* srcDeviceGroupId,
                                   const char* destDeviceGroupId, RecordQueue* outQueue);
  int MoveDevicesFromMultiGroups(const QZWDEVICEGROUPDEVICEINFO_s* devices, int count, const char* destDeviceGroupId,
                                 RecordQueue* outQueue);
  // The page into devices, which holds capacity records (later entries are
  // not read); *count the records written, lastSeqId
  // (QZW_DEVICE_GROUP_TEXT_SIZE) the paging key of the next page. 0, or -1
  // when a value was missing.
  int OnGetDeviceListInDeviceGroupByPage(QZWDEVICEGROUPDEVICEINFO_s* devices, int capacity, int* count,
                                         char* lastSeqId, int commId);

  // ---- Alarm switches of a group's devices ----
  int GetDeviceAlarmConfigByPage(const char* deviceGroupId, int modeId, const char* seqId, int limit,
                                 RecordQueue* outQueue);
  // As OnGetDeviceListInDeviceGroupByPage, with the three switch texts.
  int OnGetDeviceAlarmConfigByPage(QZWDEVICEGROUPDEVICEINFO_s* devices, int capacity, int* count, char* lastSeqId,
                                   int commId);
  // switches: QZW_ALARM_SWITCH_* bits naming the switch texts sent per device.
  int UpdateDeviceAlarmConfig(const char* deviceGroupId, int modeId, const QZWDEVICEGROUPDEVICEINFO_s* devices,
                              int count, int switches, RecordQueue* outQueue);

  // ---- What a device grants ----
  int GetAuthorityData(const char* deviceId, RecordQueue* outQueue);
  // Version 1.0 on: video_share and share_func; 1.1 on also max_channels,
  // added_chn, reonboarding and the channels. -1 for a missing, unreadable
  // or older version (the record then holds only the version), else 0 or
  // -1 when a value of the version's set was missing.
  int OnGetAuthorityData(QZWDeviceAuthorityData_s* authority, int commId);
  int UpdateAuthorityData(const char* const* deviceIds, int count, RecordQueue* outQueue);

  // 1 when the "<major>.<minor>" text a is at least b, compared as the pair
  // (so "1.10" is above "1.9" and below "2.0"); 0 otherwise or when either
  // does not read.
  static int IsAuthorityVersionAtLeast(const char* a, const char* b);
};
