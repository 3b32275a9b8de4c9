// Request functions of the device groups and the app configuration, and
// the synchronous group load of the cloud login and the cloud list load.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/tasks/app_update/ipc_app_config_task.h"
#include "engine/tasks/cloud_devices/ipc_group_tasks.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Sets the out queue (internal-appout when internal) and posts to the
// executor thread.
int32_t PostCloudTask(IPCAPPCONTEXT* context, IPCThreadTask* task, int32_t internal) {
  if (internal != 0) task->SetOutQueue(context->GetAppOutQueue(1));
  return context->PostTask(task, 1);
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqUpdateGroupInfo(uint32_t* outId, const char* groupId, int32_t statEventId) {
  IPCAPPUPDATEGROUPINFOTASK* task = new IPCAPPUPDATEGROUPINFOTASK(outId, this, groupId);
  if (statEventId > 0) task->SetStatisticsEvent(statEventId, 0, "UpdateGroupInfo", 0);
  return PostCloudTask(this, task, 1);
}

int32_t IPCAPPCONTEXT::CloudReqGetDeviceListInGroup(uint32_t* outId, const char* groupId) {
  return PostCloudTask(this, new IPCAPPGETDEVICELISTINGROUPTASK(outId, this, groupId), 1);
}

int32_t IPCAPPCONTEXT::CloudReqGetDeviceAlarmConfigByPage(uint32_t* outId, const char* groupId, int32_t modeId,
                                                          int32_t internalQueue) {
  return PostCloudTask(this, new IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK(outId, this, groupId, modeId),
                       internalQueue);
}

int32_t IPCAPPCONTEXT::CloudReqUpdateAuthorityData(uint32_t* outId, const char* const* deviceIds, int32_t count) {
  if (deviceIds == nullptr || count <= 0 || count > IPC_LIST_DEVICE_LIMIT) return IPC_ERR;
  return PostCloudTask(this, new IPCAppUpdateAuthorityDataTask(outId, this, deviceIds, count), 1);
}

int32_t IPCAPPCONTEXT::CheckGroupDevicesAndBroadcast(int32_t unused) {
  (void)unused;
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr) return IPC_OK;
  int32_t devices = 0;
  if (lists->LockGroups() != 0) return IPC_OK;
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  for (int32_t i = 0; root != nullptr && i < root->ChildCount(); ++i) {
    const IPCGroupInfo* g = root->ChildAt(i)->GetGroupInfo();
    if (g != nullptr) devices += g->deviceNodes;
  }
  lists->UnlockGroups();
  // Kind 9: the account's groups hold no device, the page shows its empty view.
  if (devices == 0) PostBroadcast(9, 0, 0, 0);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CloudReqGetAppConfig(uint32_t* outId, int32_t* outCommId) {
  IPCAppGetAppConfigTask* task = new IPCAppGetAppConfigTask(outId, this);
  // Nothing is sent yet: the no-request value.
  if (outCommId != nullptr) *outCommId = task->GetCommRequestId();
  return PostCloudTask(this, task, 1);
}

int32_t IPCAPPCONTEXT::GetAppConfig(int32_t unused, int32_t* outValue) {
  (void)unused;
  // The request id is not handed out: nobody waits for this result.
  return CloudReqGetAppConfig(nullptr, outValue);
}

namespace {

// One posted group fetch and its bounded wait: the fetch's code and
// sub-code, or the refusal of the post (then nothing is waited for).
struct GroupLoad {
  int32_t code = IPC_ERR;
  int32_t sub = 0;
  uint32_t id = 0;
};

}  // namespace

int32_t IPCAPPCONTEXT::LoadDeviceGroups(int32_t* subCode, char* text, int32_t statEventId, uint32_t* outRequestId,
                                        const char* groupId, int32_t wait) {
  const char* group = groupId != nullptr ? groupId : IPC_DEFAULT_GROUP_ID;
  auto load = [&](GroupLoad* l) {
    int32_t posted = CloudReqUpdateGroupInfo(&l->id, group, statEventId);
    l->code = posted;
    if (wait == 0 || posted != IPC_OK) {
      if (posted != IPC_OK) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: group load not posted: %d\n", posted);
      return;
    }
    // Only a posted task sends a result; the wait is bounded all the same,
    // so a lost result cannot hold the handler thread.
    QZMESSAGE m;
    int32_t r = IPCUtils::WaitForResultOn(l->id, IPC_GROUP_LOAD_WAIT_MS, &m, GetAppOutQueue(1), &appResultBell);
    l->code = r == 0 ? m.iParam0 : r;
    l->sub = r == 0 ? (int32_t)(uint32_t)(m.llParam & 0xffffffffu) : 0;
  };
  GroupLoad l;
  load(&l);
  if (wait != 0 && IsCloudSessionExpired(l.code, l.sub)) {
    // One expiry, one new sign-in and one more fetch: a second expiry is
    // the cloud's answer.
    int32_t reloginSub = 0;
    if (ReloginCloudSession(&reloginSub) == IPC_OK) load(&l);
  }
  if (outRequestId != nullptr) *outRequestId = l.id;
  if (wait == 0) return IPC_OK;
  if (subCode != nullptr) *subCode = l.sub;
  SetResultMessage(text, l.code, l.sub, 143, 144, 145, 0);
  return l.code;
}
