// The device-group tasks: they keep the cloud group tree (list type 0) in
// step with the device-management cloud and dev.db.
//
// IPCAPPUPDATEGROUPINFOTASK rebuilds the root's groups from the group list,
// loads the devices of the chosen group first, then of every other group,
// then the chosen group's alarm switches, and saves the tree.
// IPCAPPGETDEVICELISTINGROUPTASK loads one group's device nodes, 128 per
// page, then updates the authority data of its whole devices.
// IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK reads the alarm switches of a
// group's channels, 128 per page. IPCAppUpdateAuthorityDataTask sends the
// authority updates of a list of devices, 32 per request.
//
// Threads: the executor thread; every access to the tree is made under the
// group lock, which is released before a request function is called.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/context/ipc_cloud_calls.h"
#include "engine/context/ipc_device_id.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/tasks/ipc_base_executor_task.h"

#define IPC_AUTHORITY_BATCH 32
#define IPC_GROUP_PAGE_MAX 64  // pages of one load: a cloud that repeats its key stops here

class IPCAPPUPDATEGROUPINFOTASK : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kLifetimeSeconds = 60;
  // groupId null: the ungrouped group "-1".
  IPCAPPUPDATEGROUPINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* groupId);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t SendGroupLoad(const char* groupId);
  int32_t iGroupIndex = 0;
  char acChosen[IPC_GROUP_ID_SIZE] = {};
};

class IPCAPPGETDEVICELISTINGROUPTASK : public IPCSimpleBaseExecutorTask {
 public:
  IPCAPPGETDEVICELISTINGROUPTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* groupId);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  char acGroupId[IPC_GROUP_ID_SIZE] = {};
  char acSeqId[IPC_GROUP_SEQ_ID_BYTES] = {};
  int32_t iIndex = 0;
};

class IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK : public IPCSimpleBaseExecutorTask {
 public:
  IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* groupId,
                                            int32_t modeId);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  char acGroupId[IPC_GROUP_ID_SIZE] = {};
  int32_t iModeId = 1;
  int32_t iIndex = 0;
  int32_t iTotal = 0;
  char acSeqId[IPC_GROUP_SEQ_ID_BYTES] = {};
};

class IPCAppUpdateAuthorityDataTask : public IPCSimpleBaseExecutorTask {
 public:
  // The lifetime of an update of count ids: one command time-out for each
  // of its batches, which go out one after another, and a margin.
  static int32_t LifetimeFor(int32_t count);
  // Ids are copied (at most IPC_LIST_DEVICE_LIMIT, each cut to its field).
  IPCAppUpdateAuthorityDataTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* const* deviceIds,
                                int32_t count);
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  std::vector<std::string> ids;
  size_t next = 0;
  int32_t iFirstError = 0;  // the first failed batch's code: codes are not combined
  int32_t iFirstSubCode = 0;
};

// Channel k of a bitmap text: its k-th character from the end; 0 past it.
int32_t IPCGroupBitAt(const char* bitmap, int32_t k);
