// The order shop's address and salt, deployment settings of the context.
#include "engine/context/ipc_app_context.h"

#include <ctype.h>
#include <string.h>

#include "engine/context/ipc_cloud_address.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

int32_t IPCAPPCONTEXT::SetCloudOrderUrl(const char* url) {
  char host[IPC_SERVICE_HOST_BYTES];
  int32_t port = 0;
  if (url == nullptr || url[0] == '\0' || strlen(url) >= sizeof(orderShop.url) ||
      IPCSplitCloudAddress(url, host, sizeof(host), &port) != 0)
    return IPC_ERR;
  UtilCopyText(orderShop.url, sizeof(orderShop.url), url);
  return 0;
}

int32_t IPCAPPCONTEXT::SetCloudOrderSalt(const char* salt) {
  // The salt is a secret of the deployment: no line names it.
  if (salt == nullptr || strlen(salt) != IPC_ORDER_SALT_DIGITS) return IPC_ERR;
  for (const char* p = salt; *p != '\0'; ++p) {
    if (!isxdigit((unsigned char)*p)) return IPC_ERR;
  }
  memcpy(orderShop.salt, salt, IPC_ORDER_SALT_DIGITS + 1);
  return 0;
}
