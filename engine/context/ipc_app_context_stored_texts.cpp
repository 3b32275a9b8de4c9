// The getters of the update road's stored texts: each fills the caller's
// buffer of the size it names, and refuses (with an empty buffer) a text
// that does not fit rather than hand on a cut one. A cut installer name
// names another file; a cut host allow-list ends in a host that is only the
// prefix of the one listed.
#include "engine/context/ipc_app_context.h"

#include <stddef.h>

#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

int32_t CopyWhole(char* buffer, size_t size, const char* text) {
  return UtilCopyWholeText(buffer, size, text) == 0 ? 0 : IPC_ERR;
}

}  // namespace

int32_t IPCAPPCONTEXT::GetUpdateHostAllowList(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return IPC_ERR;
  {
    std::lock_guard<std::mutex> hold(updateHostsMutex);
    if (acUpdateHosts[0] != '\0') return CopyWhole(buffer, size, acUpdateHosts);
  }
  // Nothing set: a reply may keep the validation on the host it went to.
  QZWCOMMHLCLOUD* comm = GetDeviceApiComm();
  return CopyWhole(buffer, size, comm != nullptr ? comm->GetHostName() : "");
}

int32_t IPCAPPCONTEXT::GetNewestVersionFilePath(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return IPC_ERR;
  std::lock_guard<std::mutex> hold(pathMutex);
  return CopyWhole(buffer, size, acNewestVersionFile);
}
