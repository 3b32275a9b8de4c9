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

// Device-management calls over the HTTPS pool.
#define QZWCOMMHLIPCDM_PROTOCOL 0x40040

#define QZW_DEVICE_GROUP_TEXT_SIZE 256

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
};
