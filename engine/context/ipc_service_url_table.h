// The service addresses of one cloud region, as the cloud's service-address
// reply gives them and dev.db keeps them (ServiceUrlTable of the app
// database's records). The context keeps four: default, aps1, use1 and
// euw1. For the device-manager, message, message-push, Wi-Fi and
// message-alarm services the host text and port are also kept apart, for
// the tasks that connect to them directly.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_sqlite_records.h"

#define IPC_SERVICE_URL_BYTES SERVICE_URL_SIZE
#define IPC_SERVICE_HOST_BYTES SERVICE_URL_SIZE

typedef ServiceUrlHostPort IPCServiceEndpoint;

enum IPCServiceRegion {
  IPC_REGION_DEFAULT = 0,
  IPC_REGION_APS1 = 1,
  IPC_REGION_USE1 = 2,
  IPC_REGION_EUW1 = 3,
  IPC_REGION_COUNT = 4
};
