// The network handler tasks of one device: the WAN state and the record of
// one WAN kind, PPPoE settings and connect, the uplink kind, the access
// point's key, the IP firewall (read, switch, add, set and delete of
// entries) and UPnP (read, status, mapped port, switch and mode).
//
// Each runs the remote base (IPCSystemRemoteTask) and posts one result
// with 537 / 538 / 540 (the access point key: 388 / 389 / 390). Where the
// reply is read by a context reader, its code becomes the task's result:
// a reply that could not be read is a failure. Records and index lists
// are copies taken at creation.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/system_storage/ipc_system_device_tasks.h"

class IPCAppDevGetDeviceNetStatusTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevGetDeviceNetStatusTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAppDevGetDeviceWanTypeTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevGetDeviceWanTypeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t kind);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  int32_t wanKind;
};

// The PPPoE settings hold the account's password: the copy is wiped with
// the task.
class IPCAppDevSetDeviceWanPPPoETask : public IPCSystemRemoteTask {
 public:
  IPCAppDevSetDeviceWanPPPoETask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                 const QZWWanPppoe_s& settings);
  ~IPCAppDevSetDeviceWanPPPoETask() override;
  int32_t Send() override;
  int32_t OnResponse() override { return 0; }

 private:
  QZWWanPppoe_s settings;
};

class IPCAppDevSetDeviceWanPPPoEConnectTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevSetDeviceWanPPPoEConnectTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                        int32_t operate);
  int32_t Send() override;
  int32_t OnResponse() override { return 0; }

 private:
  int32_t operate;
};

class IPCAPPDEVGETWIFICONNECTIONINFOTASK : public IPCSystemRemoteTask {
 public:
  IPCAPPDEVGETWIFICONNECTIONINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

#define IPC_AP_KEY_BYTES 64
class IPCAPPDEVSETAPPASSWORDTASK : public IPCSystemRemoteTask {
 public:
  IPCAPPDEVSETAPPASSWORDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, const char* key);
  ~IPCAPPDEVSETAPPASSWORDTASK() override;
  int32_t Send() override;
  int32_t OnResponse() override { return 0; }

 private:
  char key[IPC_AP_KEY_BYTES];
};

class IPCAppDevReqGetFirewallTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevReqGetFirewallTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAppDevReqSetFirewallStatusTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevReqSetFirewallStatusTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                    int32_t enabled, int32_t filterMode);
  int32_t Send() override;
  // The set's answer carries no list: the switch and mode sent are kept.
  int32_t OnResponse() override;

 private:
  int32_t enabled, filterMode;
};

// Add, set and delete of entries; each reads the lists back afterwards
// (a get of its own once the change was taken) into the model.
class IPCFirewallSectionTask : public IPCSystemRemoteTask {
 public:
  using IPCSystemRemoteTask::IPCSystemRemoteTask;
  int32_t OnResponse() override;
};

class IPCAppDevReqAddFirewallSectionTask : public IPCFirewallSectionTask {
 public:
  IPCAppDevReqAddFirewallSectionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                     int32_t list, int32_t index, const QZWFirewallEntry_s& entry);
  int32_t Send() override;

 private:
  int32_t list, index;
  QZWFirewallEntry_s entry;
};

class IPCAppDevReqSetFirewallSectionTask : public IPCFirewallSectionTask {
 public:
  IPCAppDevReqSetFirewallSectionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                     const QZWFirewallEntry_s& entry);
  int32_t Send() override;

 private:
  QZWFirewallEntry_s entry;
};

class IPCAppDevReqDeleteFirewallSectionTask : public IPCFirewallSectionTask {
 public:
  // At most QZW_FIREWALL_ENTRIES indexes are copied; more leave count -1,
  // which the request refuses.
  IPCAppDevReqDeleteFirewallSectionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                        const int32_t* indexes, int32_t list, int32_t count);
  int32_t Send() override;

 private:
  int32_t indexes[QZW_FIREWALL_ENTRIES];
  int32_t list, count;
};

class IPCAppDevReqGetUpnpcInfoTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevReqGetUpnpcInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAppDevReqGetUpnpcStatusTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevReqGetUpnpcStatusTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAppDevReqSetUpnpPortTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevReqSetUpnpPortTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t extPort,
                              int32_t kind);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  int32_t extPort, kind;
};

class IPCAppDevReqSetUpnpcInfoTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevReqSetUpnpcInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                               QZWUpnpcInfo_s info);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  QZWUpnpcInfo_s info;
};
