// The order shop's deployment settings: the address the cloud-order object
// is made with and the salt its requests are signed with. The salt is a
// secret: it is never logged and is wiped when the settings go.
#pragma once
#include <stddef.h>

#include "engine/context/ipc_service_url_table.h"

// 40 hexadecimal digits and the terminating NUL.
#define IPC_ORDER_SALT_DIGITS 40
#define IPC_ORDER_SALT_BYTES (IPC_ORDER_SALT_DIGITS + 1)

struct IPCOrderShopSettings {
  char url[IPC_SERVICE_URL_BYTES] = {};
  char salt[IPC_ORDER_SALT_BYTES] = {};

  IPCOrderShopSettings() = default;
  IPCOrderShopSettings(const IPCOrderShopSettings&) = delete;
  IPCOrderShopSettings& operator=(const IPCOrderShopSettings&) = delete;
  ~IPCOrderShopSettings() {
    volatile char* p = salt;
    for (size_t i = 0; i < sizeof(salt); ++i) p[i] = '\0';
  }
};
