// The handler tasks of a device channel's cloud services: the probation
// check, the service information, starting, enabling or disabling a
// service, its predicted end, the event count of a date, the latest
// package, the event calendar, the pages of recorded events, the
// devices a service can move to, opening a probation service and moving a
// service to another device. Each sends one
// request of the cloud-service object (an expired business token is
// renewed once and the request sent again, by the base), stores what it
// read in the cloud-service context and reports one result.
//
// The six are rows of one list (what a task sends and how it reads and
// reports its answer); IPCAppCloudChannelServiceTask walks its row, and
// each named class is that row.
//
// Threads: the handler thread (the context guards its lists).
#pragma once
#include <stdint.h>

#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_SERVICE_DATE_BYTES 19
// The probation check of the account's window service names no device.
#define IPC_SERVICE_KIND_ACCOUNT 4

// What one task asks for.
struct IPCChannelServiceArgs {
  const char* deviceId = nullptr;
  int32_t channel = 0;
  const char* serviceId = nullptr;
  const char* date = nullptr;     // a day, or the first day of a calendar
  const char* endDate = nullptr;  // the calendar's last day
  int32_t kind = 0;
  int32_t enable = 0;
  int32_t firstPage = 0;  // or, for the transfer list, not "append"
  int32_t deviceType = 0;  // the device kind a probation service is opened for
  // Where a service moves to (deviceId and channel name where it leaves).
  const char* destDeviceId = nullptr;
  int32_t destChannel = 0;
};

class IPCAppCloudChannelServiceTask : public IPCBaseCloudServiceCommandTask {
 public:
  enum Command : int32_t {
    kCheckProbation,
    kGetServiceInfo,
    kEnableService,
    kStartService,
    kGetPredictEndTime,
    kGetEventCountOfDate,
    kGetLatestServiceInfo,
    kGetEventCalendar,
    kGetEvents,
    kGetDevicesForTransfer,
    kGetServiceList,
    kOpenProbation,
    kTransferService,
    kCommandCount
  };
  IPCAppCloudChannelServiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command,
                                const IPCChannelServiceArgs& args);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;

  // What the answer gave: the probation flag, the event count, the end time.
  int64_t GetReadValue() const { return llRead; }

 private:
  Command eCommand;
  char acDeviceId[QZW_SERVICE_DEVICE_ID_BYTES] = {};
  int32_t iChannel = 0;
  char acServiceId[QZW_SERVICE_ID_BYTES] = {};
  char acDate[IPC_SERVICE_DATE_BYTES] = {};
  char acEndDate[IPC_SERVICE_DATE_BYTES] = {};
  int32_t iKind = 0;
  int32_t iEnable = 0;
  int32_t iFirstPage = 0;
  int32_t iStart = 0;  // the transfer list's first entry asked for
  int32_t iDeviceType = 0;
  char acDestDeviceId[QZW_SERVICE_DEVICE_ID_BYTES] = {};
  int32_t iDestChannel = 0;
  int64_t llRead = 0;
  int32_t ReadPage();
  // The service list's page, then the channel's current service.
  int32_t ReadServiceList();
  // After an opened probation or a moved service, the channels the cloud
  // changed get the state it gave them (ipc_cloud_service_marks.cpp).
  void MarkChangedChannels();
};
