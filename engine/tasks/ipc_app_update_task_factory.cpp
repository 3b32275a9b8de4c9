/*
 * Makes the update tasks for the engine context: validation, three version checks and the
 * download. The makers share no state and start nothing; each builds one task and returns it as a
 * raw pointer. The context reaches them through the constant table at the end.
 */
#include "engine/tasks/ipc_app_update_task_factory.h"

#include "engine/tasks/ipc_app_download_task.h"
#include "engine/tasks/ipc_app_update_tasks.h"

namespace {

IPCThreadTask* NewValidate(uint32_t* outId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests, const char* hwId,
                           const char* oemId, const char* allowList) {
  return new IPCAppValidateForSoftwareTask(outId, context, requests, hwId, oemId, allowList);
}

// The result block is handed on as the caller's own pointer; nothing is allocated for it here.
IPCThreadTask* NewCheckLastVersion(uint32_t* outId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests,
                                   const char* hwId, const char* oemId, const char* version,
                                   QZWNewestVersionInfo_s* block) {
  return new IPCAppCheckLastAppVersionTask(outId, context, requests, hwId, oemId, version, block);
}

IPCThreadTask* NewCheckAppVersion(uint32_t* outId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests,
                                  const char* packageName, int32_t versionCode, const char* platform,
                                  QZWAppVersionInfo_s* block) {
  return new IPCAppCheckAppVersionTask(outId, context, requests, packageName, versionCode, platform, block);
}

IPCThreadTask* NewCheckNewestAppVersion(uint32_t* outId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests,
                                        const char* packageName, int32_t number, const char* platform,
                                        QZWAppVersionInfo_s* block) {
  return new IPCAppCheckNewestAppVersionTask(outId, context, requests, packageName, number, platform, block);
}

// Unlike the other makers it takes no cloud request object. Its last four arguments are all plain
// strings, so the compiler does not notice a changed order.
IPCThreadTask* NewDownload(uint32_t* outId, IPCAPPCONTEXT* context, const char* url, const char* tempFolder,
                           const char* targetFolder, const char* md5) {
  return new APPNEWESTVERSIONDOWNLOADTASK(outId, context, url, tempFolder, targetFolder, md5);
}

// Filled by position. NewCheckAppVersion and NewCheckNewestAppVersion have identical signatures,
// so exchanging them compiles and silently runs the other check.
const IPCAPPCONTEXT::UpdateTaskFactory kUpdateTaskFactory = {NewValidate, NewCheckLastVersion, NewCheckAppVersion,
                                                   NewCheckNewestAppVersion, NewDownload};

}  // namespace

const IPCAPPCONTEXT::UpdateTaskFactory* IPCAppUpdateTaskFactoryGet() { return &kUpdateTaskFactory; }
