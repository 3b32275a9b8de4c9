// The save of a device-list group tree, with the preview order that
// follows it; on the caller's thread, without a task.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"

int32_t IPCAPPCONTEXT::SaveDeviceGroupTree(IPCGroupTreeNode* tree, int32_t local) {
  IPCSqlite* db = GetSqlContext();
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (tree == nullptr || db == nullptr || lists == nullptr) return IPC_ERR;
  // The tree replaces the stored one of its list, unmerged.
  const int32_t r = db->SaveGroupTree(tree, local != 0 ? IPC_LIST_LOCAL : IPC_LIST_CLOUD, 0);
  if (local != 0) {
    lists->RebuildLocalPreviewOrder();
  } else {
    lists->RebuildCloudPreviewOrder();
  }
  return r;
}
