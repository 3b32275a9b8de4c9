// The share tasks of the cloud-service object's share service: devices
// shared with accounts under one share group ("shareDeviceListByGroup"),
// added or changed, and one device channel's intimate shares switched off
// and on.
//
// IPCAppAddDeviceShareTask: the caller's shares give the distinct sharer
// accounts and the distinct (device, channel) pairs, each first seen
// first; every pair becomes one request record (the share context's
// BuildDeviceShareInfo under a fresh share group id) sent to all the
// accounts, min(20, 180 / accounts) records a request, so that one request
// asks for at most 180 shares. The owner list is not changed: the task
// marks it stale when it sends, and the next owner-list load fetches it.
//
// IPCAppModifyDeviceShareTask: one device to many accounts (one request of
// one record, account i from share i) or, in one-sharer mode, many devices
// to the first share's account (20 records a request); then the knock of
// the devices (all entries to the first share's device, or one knock per
// share from the last to the first). The owner list is marked stale.
//
// A result whose error code is not 0 ends either task with IPC_ERR_SERVER
// and that code as sub-code; what earlier requests did stays in the cloud.
// More than QZW_SHARE_GROUP_ACCOUNTS_MAX accounts, a device that is not in
// the cloud list, or a share text without its end ends the task before
// anything is sent. No shares: success at once. Texts 472-474 (add) and
// 481-483 (modify).
//
// IPCAppChangeIntimateShareEnableStatusTask: the ids to switch off and on of
// one device channel in one request; each id the cloud answers with 0 sets
// the enable word of that intimate owner-list share, an id answered with an
// error stays as it was and does not fail the task. The cloud-service step
// machine renews an expired business token once and sends again. Texts
// 537, 538, 540.
//
// Threads: the executor thread; the share context takes its own locks.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/device/ipc_sqlite_records.h"
#include "engine/requests/sharing/cloud_share_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"
#include "engine/tasks/sharing/ipc_share_tasks.h"

// Records one group share request carries at most, and the shares (records
// x accounts) an add request asks for at most.
#define IPC_SHARE_GROUP_BATCH 20
#define IPC_SHARE_GROUP_SHARES_MAX 180

// What the add and the modify task share: the account table, the request
// records, the group id, the batches and the reading of their results.
class IPCShareGroupTask : public IPCShareChangeTask {
 public:
  IPCShareGroupTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const std::vector<IPCShareInfo>* shares);

 protected:
  // Fills the account table from accounts and one request record per
  // share of records, under a fresh group id. False, with the result set
  // and the task ending, when something cannot be sent.
  bool Prepare(const std::vector<const IPCShareInfo*>& accounts, const std::vector<const IPCShareInfo*>& records);
  // Sends the next batch of at most limit records; marks the owner list stale.
  int32_t SendBatch(int32_t limit);
  // After a batch: its results read, the first refusal kept as the result.
  // True when records are left to send.
  bool BatchAnswered();

  std::vector<IPCShareInfo> shares;
  std::unique_ptr<char[][QZW_SHARE_TEXT_BYTES]> accountTable;
  int32_t iAccountCount = 0;
  std::unique_ptr<QZWShareInfo_s[]> records;
  int32_t iRecordCount = 0;
  char acGroupId[QZW_SHARE_TEXT_BYTES] = {};
  int32_t iNext = 0;   // the next record to send
  int32_t iBatch = 0;  // records in the batch sent
};

class IPCAppAddDeviceShareTask : public IPCShareGroupTask {
 public:
  IPCAppAddDeviceShareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const std::vector<IPCShareInfo>* shares)
      : IPCShareGroupTask(outRequestId, context, shares) {}
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  int32_t GetBatchLimit() const { return iBatchLimit; }

 private:
  int32_t AfterKnock() override { return SetStep(-1); }
  int32_t iBatchLimit = IPC_SHARE_GROUP_BATCH;
};

class IPCAppModifyDeviceShareTask : public IPCShareGroupTask {
 public:
  // oneSharer non-zero: many devices to the first share's account.
  IPCAppModifyDeviceShareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const std::vector<IPCShareInfo>* shares,
                              int32_t oneSharer)
      : IPCShareGroupTask(outRequestId, context, shares), iOneSharer(oneSharer != 0 ? 1 : 0) {}
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t AfterKnock() override;
  int32_t iOneSharer = 0;
  int32_t iKnocksLeft = 0;
};

class IPCAppChangeIntimateShareEnableStatusTask : public IPCCloudServiceBaseExecutorTask {
 public:
  // Null lists send none; the device id is cut to its field (the request
  // function refuses one that does not fit).
  IPCAppChangeIntimateShareEnableStatusTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                            const std::vector<std::string>* disableIds,
                                            const std::vector<std::string>* enableIds, const char* deviceId,
                                            int32_t subDevice);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  std::vector<std::string> disableIds;
  std::vector<std::string> enableIds;
  char acSubDevice[16] = {};
};
