// The handler tasks that talk to the device being onboarded (the
// onboarding context's device): its WAN status, the Wi-Fi scan, the
// network it is to join, a bridge's motor scan stop, its name and a
// bridge's link distance.
//
// Each runs the remote onboarding base: take the onboarding device (none:
// -1), send one request on its own request object straight to it, wait up
// to 15 s for the answer, read it, and post exactly one result with its
// texts (type, value and payload -1). The scan keeps at most
// IPC_ONBOARD_SCAN_CAPACITY networks of an answer, stored under the
// onboarding lock; the send-Wi-Fi answer's timing goes to the onboarding
// context. A Wi-Fi key for a camera or a recorder goes out only encrypted
// under that kind's device key (a key not set fails the task, nothing
// sent); other kinds take it as it is. No key reaches a log.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_route.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/ipc_base_device_task.h"

class QZWCOMMHLIPC;
struct RecordQueue;

#define IPC_ONBOARD_NAME_BYTES 65

struct IPCOnboardTexts {
  int32_t success, failure, timeout;
};

class IPCOnboardRemoteTask : public IPCBASEREMOTEONBOARDDEVICETASK {
 public:
  IPCOnboardRemoteTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCOnboardTexts texts);
  int32_t ReportResult() override;
  int32_t OnResponse() override { return 0; }

 protected:
  QZWCOMMHLIPC* Requests() const;
  RecordQueue* Answers() const;
  IPCOnboardTexts texts;
};

class IPCAPPONBOARDGETWANSTATUSTASK : public IPCOnboardRemoteTask {
 public:
  IPCAPPONBOARDGETWANSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t Send() override;
};

class IPCAPPONBOARDSCANWIFITASK : public IPCOnboardRemoteTask {
 public:
  IPCAPPONBOARDSCANWIFITASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPONBOARDSENDWIFIINFOTASK : public IPCOnboardRemoteTask {
 public:
  IPCAPPONBOARDSENDWIFIINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const QZWOnboardWifiInfo& entry);
  ~IPCAPPONBOARDSENDWIFIINFOTASK() override;
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  QZWOnboardWifiInfo entry;
};

class IPCAPPONBOARDSTOPSCANTASK : public IPCOnboardRemoteTask {
 public:
  IPCAPPONBOARDSTOPSCANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t Send() override;
};

class IPCAPPONBOARDMODIFYDEVNAMETASK : public IPCOnboardRemoteTask {
 public:
  IPCAPPONBOARDMODIFYDEVNAMETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* name);
  int32_t Send() override;

 private:
  char name[IPC_ONBOARD_NAME_BYTES] = {};
};

class IPCAPPONBOARDMODIFYDISTANCETASK : public IPCOnboardRemoteTask {
 public:
  IPCAPPONBOARDMODIFYDISTANCETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t autoDistance,
                                  int32_t ackNumber);
  int32_t Send() override;

 private:
  int32_t autoDistance;
  int32_t ackNumber;
};
