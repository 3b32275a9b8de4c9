// The service addresses of one cloud region, as the cloud's service-address
// reply gives them. The context keeps four: default, aps1, use1 and euw1.
// For the device-manager, message, message-push, Wi-Fi and message-alarm
// services the host text and port are also kept apart, for the tasks that
// connect to them directly.
#pragma once
#include <stdint.h>

#define IPC_SERVICE_URL_BYTES 256
#define IPC_SERVICE_HOST_BYTES 128

struct IPCServiceEndpoint {
  char acUrl[IPC_SERVICE_URL_BYTES];
  char acHost[IPC_SERVICE_HOST_BYTES];
  int32_t iPort;
};

struct ServiceUrlTable {
  char acStun[IPC_SERVICE_URL_BYTES];
  char acNewCaRelay[IPC_SERVICE_URL_BYTES];
  char acNewCaRelays[IPC_SERVICE_URL_BYTES];
  char acRelay[IPC_SERVICE_URL_BYTES];
  char acRelays[IPC_SERVICE_URL_BYTES];
  char acRelayMaster[IPC_SERVICE_URL_BYTES];
  char acStorage[IPC_SERVICE_URL_BYTES];
  char acHls[IPC_SERVICE_URL_BYTES];
  char acStat[IPC_SERVICE_URL_BYTES];
  IPCServiceEndpoint deviceManager;
  IPCServiceEndpoint msg;
  IPCServiceEndpoint msgPush;
  IPCServiceEndpoint wifi;
  IPCServiceEndpoint msgAlarm;
};

enum IPCServiceRegion {
  IPC_REGION_DEFAULT = 0,
  IPC_REGION_APS1 = 1,
  IPC_REGION_USE1 = 2,
  IPC_REGION_EUW1 = 3,
  IPC_REGION_COUNT = 4
};
