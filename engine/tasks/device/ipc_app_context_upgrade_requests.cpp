// The context's firmware upgrade requests: each makes its upgrade task,
// one record per device (or channel), and posts it to the executor thread.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/tasks/device/ipc_upgrade_multipart.h"
#include "engine/tasks/device/ipc_upgrade_tasks.h"
#include "vms-libs/util/qzwlog.h"

namespace {

bool CountAllowed(const IPCDeviceId* ids, int32_t count) {
  return ids != nullptr && count >= 1 && count <= IPCAPPCONTEXT::IPC_DEVICE_BATCH_MAX;
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqUpgrade(uint32_t* outId, const IPCDeviceId* ids, const int32_t* channels, int32_t count,
                                     int32_t checkFirst) {
  if (!CountAllowed(ids, count)) return IPC_ERR_ARGUMENT;
  return PostTask(new DEVICEUPGRADETASK(outId, this, ids, channels, count, checkFirst != 0 ? 1 : 0), 1);
}

int32_t IPCAPPCONTEXT::DevReqManualUpgrade(uint32_t* outId, const IPCDeviceId* ids, int32_t count, const char* path) {
  if (!CountAllowed(ids, count) || path == nullptr || strlen(path) >= UPGRADE_PATH_SIZE) return IPC_ERR_ARGUMENT;
  // The name goes into the upload's part header: one the header cannot
  // carry as it is is refused here, before any device is asked.
  char name[UPGRADE_FILE_NAME_SIZE];
  if (UpgradeFileName(path, name, sizeof(name)) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: firmware file name refused\n");
    return IPC_ERR_ARGUMENT;
  }
  DEVICEMANUALUPGRADETASK* task = new DEVICEMANUALUPGRADETASK(outId, this, ids, count);
  task->SetFilePath(path);
  return PostTask(task, 1);
}
