// The tasks that complete the cloud devices' records from the cloud once
// the list is in: authority data, cloud-storage support, last offline time
// and QR codes. Each keeps the cloud ids it asks for, not the records, and
// finds the record again by its cloud id (under the device-list lock) when
// an answer is there: a device gone meanwhile is skipped.
//
// IPCAppGetAuthorityDataTask asks for the authority data of the cloud
// devices online in no list, 128 requests at a time, then posts the
// authority update for the online ones and waits for it. The list's busy
// word is 1 while it runs.
// IPCCloudCheckStorageSupportTask and IPCCloudGetDeviceOfflineTimeTask ask
// for the offline cloud devices, 20 ids per request, one request at a time.
// IPCAppGetQrcodeForAllDeviceTask fetches the QR code of every camera
// without a valid one, 64 requests at a time; the first failing answer
// ends it with that answer's code.
//
// A failing answer of the other three is skipped (its device keeps its
// data); the first such code is the task's result, never a combination.
//
// Threads: the executor thread.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/tasks/ipc_fan_out_task.h"

class QZWCOMMHL;
class QZWCOMMHLCLOUD;

#define IPC_AUTHORITY_REQUEST_BATCH 128
#define IPC_CLOUD_ID_BATCH 20
#define IPC_QR_CODE_BATCH 64

// A walk over the device list in batches: the position where the next
// batch starts and the list's size when the last batch was chosen.
struct IPCListCursor {
  int32_t next = 0;
  int32_t count = 0;
  bool AtEnd() const { return next >= count; }
};

class IPCAppGetAuthorityDataTask : public IPCFanOutExecutorTask {
 public:
  IPCAppGetAuthorityDataTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 private:
  static constexpr int32_t kUpdateStep = 20;
  int32_t SendUpdate();
  // Saves the devices answered so far, in one transaction.
  void SaveAnswered();
  std::vector<std::string> ids;  // the cloud ids of the batch, by slot
  std::vector<std::string> answered;  // cloud ids answered, not yet saved
  IPCListCursor cursor;
  int32_t iLocked = 0;
};

// The two 20-id tasks share their walk; which request they make and what
// they store is their own.
class IPCCloudIdBatchTask : public IPCFanOutExecutorTask {
 public:
  IPCCloudIdBatchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t BatchStart() const { return iBatchStart; }
  int32_t BatchSize() const { return iBatchSize; }
  int32_t IdCount() const { return (int32_t)ids.size(); }

 protected:
  // The selection: offline devices of the cloud list (the storage check
  // leaves out those on cloud-storage version 2).
  void SelectOfflineCloudDevices(bool skipStorageVersion2);
  virtual int32_t Request(const char* const* batch, int32_t count) = 0;
  virtual void Store(int32_t commId) = 0;
  QZWCOMMHLCLOUD* Cloud() const;
  std::vector<std::string> ids;

 private:
  int32_t iBatchStart = 0;
  int32_t iBatchSize = 0;
};

class IPCCloudCheckStorageSupportTask : public IPCCloudIdBatchTask {
 public:
  IPCCloudCheckStorageSupportTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t OnFinish() override;

 protected:
  int32_t Request(const char* const* batch, int32_t count) override;
  void Store(int32_t commId) override;
};

class IPCCloudGetDeviceOfflineTimeTask : public IPCCloudIdBatchTask {
 public:
  IPCCloudGetDeviceOfflineTimeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t OnFinish() override;

 protected:
  int32_t Request(const char* const* batch, int32_t count) override;
  void Store(int32_t commId) override;
};

class IPCAppGetQrcodeForAllDeviceTask : public IPCFanOutExecutorTask {
 public:
  IPCAppGetQrcodeForAllDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 private:
  std::vector<std::string> ids;
  IPCListCursor cursor;
};
