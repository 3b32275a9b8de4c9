// The check tasks of the self-update road, on the executor step machine:
// the software validation, which may move the device-API request object to
// the update service that the reply names; the newest-installer check,
// which fills the caller's newest-version block; and the app-version checks
// by package name, which fill the caller's app-version block. The installer
// download is ipc_app_download_task.h.
//
// The service address of a validation reply is outside input: it is taken
// only when it is an https address of a host in the update-host allow-list
// (a setting the creator passes), else the validation fails with -1.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_app_context_types.h"
#include "engine/requests/app_update/cloud_version_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

class QZWCOMMHLCLOUD;

#define IPC_UPDATE_ID_BYTES 64
#define IPC_UPDATE_VERSION_BYTES 24
#define IPC_UPDATE_PACKAGE_BYTES 128
#define IPC_UPDATE_PLATFORM_BYTES 32

class IPCAppValidateForSoftwareTask : public IPCSimpleBaseExecutorTask {
 public:
  // Texts are copied (cut to their fields); requests and allowList must
  // outlive the task.
  IPCAppValidateForSoftwareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests,
                                const char* hwId, const char* oemId, const char* allowList);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  QZWCOMMHLCLOUD* pRequests;
  char acHwId[IPC_UPDATE_ID_BYTES] = {};
  char acOemId[IPC_UPDATE_ID_BYTES] = {};
  char acAllowList[IPC_UPDATE_ALLOW_LIST_BYTES] = {};
};

// A check that reads its reply into a caller's block: refused at start
// without its request object or block, one request, and the check result
// of the update road (up to date has a text of its own). Defined for the
// newest-version and the app-version block.
template <typename Block>
class IPCAppBlockCheckTask : public IPCSimpleBaseExecutorTask {
 public:
  int32_t OnStart() override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 protected:
  // requests and block must outlive the task.
  IPCAppBlockCheckTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests, Block* block);
  // Reads the reply of iCommRequestId into reply (a copy of pBlock, which
  // the shell reads from its own thread): 0, or the reader's code.
  virtual int32_t ReadReply(Block* reply) = 0;

  QZWCOMMHLCLOUD* pRequests;
  Block* pBlock;
};

class IPCAppCheckLastAppVersionTask : public IPCAppBlockCheckTask<QZWNewestVersionInfo_s> {
 public:
  // block (the context's newest-version block) must outlive the task.
  IPCAppCheckLastAppVersionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests,
                                const char* hwId, const char* oemId, const char* currentVersion,
                                QZWNewestVersionInfo_s* block);
  int32_t Send(int32_t step) override;

 private:
  int32_t ReadReply(QZWNewestVersionInfo_s* reply) override;

  char acHwId[IPC_UPDATE_ID_BYTES] = {};
  char acOemId[IPC_UPDATE_ID_BYTES] = {};
  char acVersion[IPC_UPDATE_VERSION_BYTES] = {};
};

// The checks of a package on the default cloud object into the app-version
// block; the platform is the client OS type, sent in capitals.
class IPCAppPackageCheckTask : public IPCAppBlockCheckTask<QZWAppVersionInfo_s> {
 protected:
  IPCAppPackageCheckTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests,
                         const char* packageName, const char* platform, QZWAppVersionInfo_s* block);

  char acPackage[IPC_UPDATE_PACKAGE_BYTES] = {};
  char acPlatform[IPC_UPDATE_PLATFORM_BYTES] = {};
};

// "getAppVersions": the newest even version into the app-version block.
class IPCAppCheckAppVersionTask : public IPCAppPackageCheckTask {
 public:
  // requests and block must outlive the task.
  IPCAppCheckAppVersionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests,
                            const char* packageName, int32_t versionCode, const char* platform,
                            QZWAppVersionInfo_s* block);
  int32_t Send(int32_t step) override;

 private:
  int32_t ReadReply(QZWAppVersionInfo_s* reply) override;

  int32_t iVersionCode;
};

// "getNewestAppVersion" into the app-version block.
class IPCAppCheckNewestAppVersionTask : public IPCAppPackageCheckTask {
 public:
  // number is kept and not sent (the request has no field for it).
  IPCAppCheckNewestAppVersionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* requests,
                                  const char* packageName, int32_t number, const char* platform,
                                  QZWAppVersionInfo_s* block);  // the newest-version request takes no count
  int32_t Send(int32_t step) override;

 private:
  int32_t ReadReply(QZWAppVersionInfo_s* reply) override;
};
