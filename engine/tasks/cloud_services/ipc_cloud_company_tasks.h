// The company share service tasks of the cloud-service family. A company
// account holds video-share services that cover some of its device
// channels; these tasks read and change what the cloud-service context
// keeps of them, each with one request of the video-share service a pass
// (an expired business token is renewed once by the base) and one result.
//
// IPCAppCloudCompanyDeviceBatchTask adds device channels to the company
// share or removes them: step 11 sends batches of at most
// QZW_COMPANY_DEVICE_BATCH_MAX and keeps each device's result; step 12 then
// posts the reload of the valid devices and waits for it (its answer ends
// the task, whatever it is). A failed batch ends the task with its code and
// no reload, and so does a device's result that cannot be kept. A device
// the answer leaves out counts as refused. When every device was refused,
// or none was answered, the result is IPC_ERR_SERVER with the first
// device's code (0 when none). The request functions post no task that
// cannot keep every device it is given (IPC_ERR).
//
// IPCAppCloudGetCompanyServicesTask asks one page of 20 services in states
// 1 or 4: from the first with the restart flag (the stored list is
// replaced), else after those stored (the page is appended).
// IPCAppCloudGetCurCompanyShareServiceTask stores the current service.
// IPCAppCloudGetValidDevicesOfCompanyShareTask reads the valid devices in
// pages of 100 while the total says more; the first page empties the
// stored set. IPCAppCloudInquireDevInCompanyServiceTask posts kind 1 with
// 1 when the device channel is in a company service, else 0.
//
// A reply that cannot be read ends a list task with the reader's code, and
// nothing of it is stored.
//
// Threads: the executor thread (the context's lock guards what it keeps).
#pragma once
#include <stdint.h>

#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"
#include "vms-libs/util/qzarraylist.h"

struct CloudStorageDeviceEntry;

// Services a page of the company services asks for.
#define IPC_COMPANY_SERVICE_PAGE 20
// The cloud device id the inquiry names: 64 characters.
#define IPC_COMPANY_DEVICE_ID_BYTES 65

// What the company share tasks share: no device of the base, and a cancel
// that withdraws the request still pending, so that its late answer never
// reaches the answer queue.
class IPCCloudCompanyShareTask : public IPCCloudServiceBaseExecutorTask {
 public:
  IPCCloudCompanyShareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
      : IPCCloudServiceBaseExecutorTask(outRequestId, context, nullptr, -1) {}
  int32_t Cancel() override;
};

class IPCAppCloudCompanyDeviceBatchTask : public IPCCloudCompanyShareTask {
 public:
  static constexpr int32_t kBatchStep = 11;
  static constexpr int32_t kReloadStep = 12;

  // remove 0 adds the devices, else removes them.
  IPCAppCloudCompanyDeviceBatchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t remove)
      : IPCCloudCompanyShareTask(outRequestId, context), iRemove(remove) {}
  // Appends the entry's device channel as the cloud names it to the input
  // devices: 0, or IPC_ERR when it cannot be kept.
  int32_t AddInputDevice(const CloudStorageDeviceEntry& entry);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  const QZArrayList<QZWSimpleDeviceResult_s>& GetResults() const { return results; }

 private:
  int32_t iRemove = 0;
  QZArrayList<QZWSimpleDeviceResult_s> inputs;
  QZArrayList<QZWSimpleDeviceResult_s> results;
  QZWSimpleDeviceResult_s batch[QZW_COMPANY_DEVICE_BATCH_MAX] = {};
  int32_t iCursor = 0;
  int32_t iBatchCount = 0;
  // The outcome of the batches, which the reload's answer does not change.
  int32_t iBatchError = 0;
  int32_t iBatchSubCode = 0;
};

class IPCAppCloudAddValidDevicesForCompanyTask : public IPCAppCloudCompanyDeviceBatchTask {
 public:
  IPCAppCloudAddValidDevicesForCompanyTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
      : IPCAppCloudCompanyDeviceBatchTask(outRequestId, context, 0) {}
};

class IPCAppCloudDeleteValidDevicesForCompanyTask : public IPCAppCloudCompanyDeviceBatchTask {
 public:
  IPCAppCloudDeleteValidDevicesForCompanyTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
      : IPCAppCloudCompanyDeviceBatchTask(outRequestId, context, 1) {}
};

class IPCAppCloudGetCompanyServicesTask : public IPCCloudCompanyShareTask {
 public:
  IPCAppCloudGetCompanyServicesTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, uint8_t restart);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  uint8_t bRestart = 0;
};

class IPCAppCloudGetCurCompanyShareServiceTask : public IPCCloudCompanyShareTask {
 public:
  using IPCCloudCompanyShareTask::IPCCloudCompanyShareTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
};

class IPCAppCloudGetValidDevicesOfCompanyShareTask : public IPCCloudCompanyShareTask {
 public:
  using IPCCloudCompanyShareTask::IPCCloudCompanyShareTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  QZWSimpleDeviceResult_s page[QZW_COMPANY_DEVICE_BATCH_MAX] = {};
  int32_t iTotal = 0;
  int32_t iStart = 0;
};

class IPCAppCloudInquireDevInCompanyServiceTask : public IPCCloudCompanyShareTask {
 public:
  IPCAppCloudInquireDevInCompanyServiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                            const char* cloudDeviceId, int32_t channel);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  char acDeviceId[IPC_COMPANY_DEVICE_ID_BYTES] = {};
  int32_t iDeviceChannel = 0;
  int32_t iInService = 0;
};
