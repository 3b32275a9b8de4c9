// Request functions of the self-update road: the software validation, the
// newest-installer check, the app-version checks and the installer
// download, each an executor task made through the update task table.
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_thread_task.h"
#include "engine/requests/cloud_request_util.h"
#include "engine/requests/qzwcommhlcloud.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Makes one executor task per request through the hooks of the factory in updateFactory, then
// posts it with PostUpdateTask. The factory has to be set before the first request: without it,
// its hook or a request object the task needs, nothing is posted and the caller gets -1. The
// version checks also pass the address of a reply block in the context, so the context must
// outlive their tasks. The validation takes along the host list guarded by updateHostsMutex. The
// size below counts the terminator, so the longest list has 511 characters.
const size_t kAllowListBytes = 512;

// Posts a made task to the executor thread (a refused one is deleted
// there); -1 when nothing was made.
int32_t PostUpdateTask(IPCAPPCONTEXT* context, IPCThreadTask* task, const char* what) {
  // This one test covers a missing factory, hook or request object as well as a hook that returned
  // null, since each request function leaves the task null in those cases.
  if (task == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: no task for %s\n", what);
    return -1;
  }
  return context->PostTask(task, 1);
}

}  // namespace

// The release store pairs with the acquire loads in the request functions: a thread that sees the
// pointer also sees the hooks filled in before it. Only the pointer is kept, so the factory must
// stay alive while requests can be made. Null switches the requests off.
int32_t IPCAPPCONTEXT::SetUpdateTaskFactory(const UpdateTaskFactory* factory) {
  updateFactory.store(factory, std::memory_order_release);
  return 0;
}

// Takes a list whole or not at all: 511 characters fit, 512 are refused and leave the earlier list
// in place. An empty list is accepted and brings back the host fallback of GetUpdateHostAllowList.
int32_t IPCAPPCONTEXT::SetUpdateHostAllowList(const char* allowList) {
  if (allowList == nullptr || strlen(allowList) >= kAllowListBytes) return -1;
  std::lock_guard<std::mutex> hold(updateHostsMutex);
  memcpy(acUpdateHosts, allowList, strlen(allowList) + 1);
  return 0;
}

// The buffer must hold kAllowListBytes, as no size is passed.
int32_t IPCAPPCONTEXT::GetUpdateHostAllowList(char* buffer) {
  if (buffer == nullptr) return -1;
  {
    // The inner block ends the lock before the request object is asked for its host name.
    std::lock_guard<std::mutex> hold(updateHostsMutex);
    if (acUpdateHosts[0] != '\0') {
      memcpy(buffer, acUpdateHosts, strlen(acUpdateHosts) + 1);
      return 0;
    }
  }
  // Nothing set: a reply may keep the validation on the host it went to.
  QZWCOMMHLCLOUD* comm = GetDeviceApiComm();
  CloudCopyText(buffer, kAllowListBytes, comm != nullptr ? comm->GetHostName() : "");
  return 0;
}

int32_t IPCAPPCONTEXT::AppReqValidateForSoftware(uint32_t* outId, const char* hwId, const char* oemId) {
  const UpdateTaskFactory* f = updateFactory.load(std::memory_order_acquire);
  QZWCOMMHLCLOUD* comm = GetDeviceApiComm();
  IPCThreadTask* task = nullptr;
  if (f != nullptr && f->newValidate != nullptr && comm != nullptr) {
    // This array ends with the block, while the task runs later: the task needs its own copy of
    // the list.
    char allowList[kAllowListBytes];
    GetUpdateHostAllowList(allowList);
    task = f->newValidate(outId, this, comm, hwId, oemId, allowList);
  }
  return PostUpdateTask(this, task, "software validation");
}

int32_t IPCAPPCONTEXT::AppReqCheckLastAppVersion(uint32_t* outId, const char* hwId, const char* oemId,
                                                 const char* version) {
  const UpdateTaskFactory* f = updateFactory.load(std::memory_order_acquire);
  QZWCOMMHLCLOUD* comm = GetDeviceApiComm();
  IPCThreadTask* task = f != nullptr && f->newCheckLastVersion != nullptr && comm != nullptr
                            ? f->newCheckLastVersion(outId, this, comm, hwId, oemId, version, &newestVersionInfo)
                            : nullptr;
  return PostUpdateTask(this, task, "newest version check");
}

// Asks the cloud object chosen for a null device, not the device-API object that the validation
// and the newest-installer check use.
int32_t IPCAPPCONTEXT::AppReqCheckAppVersion(uint32_t* outId, const char* packageName, int32_t versionCode) {
  const UpdateTaskFactory* f = updateFactory.load(std::memory_order_acquire);
  QZWCOMMHLCLOUD* comm = GetCloudCommForDevice(nullptr);
  IPCThreadTask* task = f != nullptr && f->newCheckAppVersion != nullptr && comm != nullptr
                            ? f->newCheckAppVersion(outId, this, comm, packageName, versionCode, GetOsType(),
                                                    &appVersionInfo)
                            : nullptr;
  return PostUpdateTask(this, task, "app version check");
}

// Hands over the same appVersionInfo block as AppReqCheckAppVersion, so the context has room for
// the answer of one of the two checks at a time.
int32_t IPCAPPCONTEXT::AppReqCheckNewestAppVersion(uint32_t* outId, const char* packageName, int32_t number) {
  const UpdateTaskFactory* f = updateFactory.load(std::memory_order_acquire);
  QZWCOMMHLCLOUD* comm = GetCloudCommForDevice(nullptr);
  IPCThreadTask* task = f != nullptr && f->newCheckNewestAppVersion != nullptr && comm != nullptr
                            ? f->newCheckNewestAppVersion(outId, this, comm, packageName, number, GetOsType(),
                                                          &appVersionInfo)
                            : nullptr;
  return PostUpdateTask(this, task, "newest app version check");
}

// Needs no request object, because the url is given in full.
int32_t IPCAPPCONTEXT::AppReqDownloadNewestVersion(uint32_t* outId, const char* url, const char* targetFolder,
                                                   const char* tempFolder, const char* md5) {
  const UpdateTaskFactory* f = updateFactory.load(std::memory_order_acquire);
  // The hook takes the temporary folder before the target folder, the reverse of this function's
  // own order. Both are plain text pointers, so a swap would compile unnoticed.
  IPCThreadTask* task = f != nullptr && f->newDownload != nullptr
                            ? f->newDownload(outId, this, url, tempFolder, targetFolder, md5)
                            : nullptr;
  return PostUpdateTask(this, task, "installer download");
}
