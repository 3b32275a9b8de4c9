// The signed-in session's credentials: held in memory for the session's one
// re-login after an expiry, wiped at sign-out and with the context.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

void Wipe(char* buffer, size_t size) {
  volatile char* p = buffer;
  while (size-- > 0) *p++ = 0;
}

}  // namespace

bool IPCAPPCONTEXT::IsCloudSessionExpired(int32_t code, int32_t subCode) {
  return code == IPC_ERR_SERVER && (subCode == -20651 || subCode == -20652);
}

int32_t IPCAPPCONTEXT::KeepSessionCredentials(const char* account, const char* password) {
  std::lock_guard<std::mutex> hold(sessionMutex);
  Wipe(acSessionAccount, sizeof(acSessionAccount));
  Wipe(acSessionPassword, sizeof(acSessionPassword));
  if (account == nullptr || password == nullptr) return IPC_ERR;
  // A cut password would sign in as nobody: keep both whole or nothing.
  if (UtilCopyWholeText(acSessionAccount, sizeof(acSessionAccount), account) != 0 ||
      UtilCopyWholeText(acSessionPassword, sizeof(acSessionPassword), password) != 0) {
    Wipe(acSessionAccount, sizeof(acSessionAccount));
    Wipe(acSessionPassword, sizeof(acSessionPassword));
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::WipeSessionCredentials() {
  std::lock_guard<std::mutex> hold(sessionMutex);
  Wipe(acSessionAccount, sizeof(acSessionAccount));
  Wipe(acSessionPassword, sizeof(acSessionPassword));
  return IPC_OK;
}
