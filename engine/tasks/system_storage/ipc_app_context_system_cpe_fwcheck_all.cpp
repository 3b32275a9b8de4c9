// The firmware check of every device online in a list: the walk task asks
// each device's check (channel -1) with its result on internal-appout, so
// the walk alone takes those results and the caller sees one answer.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/device/ipc_device_list_batch_tasks.h"

int32_t IPCAPPCONTEXT::DevReqCheckFirmwareUpgradeForAllDevice(uint32_t* outId, int32_t listType) {
  if (listType < IPC_LIST_CLOUD || listType >= IPC_LIST_ALL) return IPC_ERR_ARGUMENT;
  IPCAppCheckFirmwareUpgradeForAllDevice* task = new IPCAppCheckFirmwareUpgradeForAllDevice(
      outId, this, listType, [this](uint32_t* checkId, IPCDEVICE* device, int32_t list) {
        return DevReqCheckUpgrade(checkId, -1, device, list, 1);
      });
  task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}
