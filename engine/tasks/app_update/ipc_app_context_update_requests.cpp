// Request functions of the self-update road: the software validation, the
// newest-installer check, the app-version checks and the installer
// download, each an executor task posted to the executor thread (a refused
// task is deleted by PostTask). The version checks' tasks fill the
// context's reply blocks.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/app_update/ipc_app_download_task.h"
#include "engine/tasks/app_update/ipc_app_update_tasks.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// IPC_ERR with a log line: the request object this build needs is missing.
int32_t NoRequestObject(const char* what) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: no request object for %s\n", what);
  return IPC_ERR;
}

}  // namespace

int32_t IPCAPPCONTEXT::AppReqValidateForSoftware(uint32_t* outId, const char* hwId, const char* oemId) {
  QZWCOMMHLCLOUD* comm = GetDeviceApiComm();
  if (comm == nullptr) return NoRequestObject("software validation");
  char allowList[IPC_UPDATE_ALLOW_LIST_BYTES];
  GetUpdateHostAllowList(allowList, sizeof(allowList));
  return PostTask(new IPCAppValidateForSoftwareTask(outId, this, comm, hwId, oemId, allowList), 1);
}

int32_t IPCAPPCONTEXT::AppReqCheckLastAppVersion(uint32_t* outId, const char* hwId, const char* oemId,
                                                 const char* version) {
  QZWCOMMHLCLOUD* comm = GetDeviceApiComm();
  if (comm == nullptr) return NoRequestObject("newest version check");
  return PostTask(new IPCAppCheckLastAppVersionTask(outId, this, comm, hwId, oemId, version, &newestVersionInfo), 1);
}

int32_t IPCAPPCONTEXT::AppReqCheckAppVersion(uint32_t* outId, const char* packageName, int32_t versionCode) {
  QZWCOMMHLCLOUD* comm = GetCloudCommForDevice(nullptr);
  if (comm == nullptr) return NoRequestObject("app version check");
  return PostTask(
      new IPCAppCheckAppVersionTask(outId, this, comm, packageName, versionCode, GetOsType(), &appVersionInfo), 1);
}

int32_t IPCAPPCONTEXT::AppReqCheckNewestAppVersion(uint32_t* outId, const char* packageName, int32_t number) {
  QZWCOMMHLCLOUD* comm = GetCloudCommForDevice(nullptr);
  if (comm == nullptr) return NoRequestObject("newest app version check");
  return PostTask(
      new IPCAppCheckNewestAppVersionTask(outId, this, comm, packageName, number, GetOsType(), &appVersionInfo), 1);
}

int32_t IPCAPPCONTEXT::AppReqDownloadNewestVersion(uint32_t* outId, const char* url, const char* targetFolder,
                                                   const char* tempFolder, const char* md5) {
  return PostTask(new APPNEWESTVERSIONDOWNLOADTASK(outId, this, url, tempFolder, targetFolder, md5), 1);
}
