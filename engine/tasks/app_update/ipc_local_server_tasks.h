// The local server's utility tasks, each one request on the executor step
// machine through the context's VMS request object (pointed by the shell at
// 127.0.0.1 and the server's port): read and write the device-discovery
// scope, tell the server the download folder, forward a message to the web
// page. Each posts one result (537 "Success", 538 "Failed", 540 "Timeout")
// to appout; what the server answered is left in the context's reply cells:
//
// - get: the network-config reply (the parser runs whatever the result; a
//   request that got no answer leaves its failure code in errorCode, so a
//   lost reply never reads as the server's default scope);
// - set scope and set folder: the set-reply cell holds the server's
//   "errorCode" (-80423: too many addresses), or the task's failure code
//   when no answer came, never what an earlier request left there;
// - forward: the server's "errorCode" is the sub-code of the result; the
//   forwards of a context are sent one after the other, in posting order.
//
// A VMS id above 127 characters or a folder above 511 bytes is refused
// (-7): a cut one would name another VMS or another folder. The context's
// request functions that make them: ipc_app_context_local_requests.cpp.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/ipc_base_executor_task.h"

class QZWCOMMHLVMS;

#define IPC_LOCAL_VMS_ID_BYTES 128
#define IPC_LOCAL_FOLDER_BYTES 512

// The common part: the VMS id, the request object, the one result.
class IPCLocalServerTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCLocalServerTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLVMS* requests, const char* vmsId,
                     const char* name);
  int32_t OnStart() override;
  int32_t OnStop() override;

 protected:
  // True when the request got the server's answer (which may be an error
  // code of the server's own).
  bool Answered() const { return iErrorCode == 0 || iErrorCode == IPC_ERR_SERVER; }
  // Leaves the task's failure in the context's cell when it ends without
  // OnResponse (lifetime, cancel, refused input); the cell would otherwise
  // still hold an earlier request's outcome.
  virtual void StoreFailure(int32_t) {}

  QZWCOMMHLVMS* pRequests;
  bool bStored = false;  // OnResponse wrote the cell
  char acVmsId[IPC_LOCAL_VMS_ID_BYTES] = {};
  bool bInputTooLong = false;
  const char* pName;
};

class IPCAppGetNetworkConfig : public IPCLocalServerTask {
 public:
  IPCAppGetNetworkConfig(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLVMS* requests, const char* vmsId);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 protected:
  void StoreFailure(int32_t code) override;
};

class IPCAppSetNetworkConfig : public IPCLocalServerTask {
 public:
  // Takes the pairs below both list lengths.
  IPCAppSetNetworkConfig(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLVMS* requests, const char* vmsId,
                         int32_t isDefault, const std::vector<int64_t>& starts, const std::vector<int64_t>& ends);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 protected:
  void StoreFailure(int32_t code) override;

 private:
  std::vector<int64_t> starts_;
  std::vector<int64_t> ends_;
  int32_t iIsDefault;
};

class IPCAppSetDownloadPathTask : public IPCLocalServerTask {
 public:
  IPCAppSetDownloadPathTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLVMS* requests,
                            const char* vmsId, int32_t isDefault, const char* folder);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 protected:
  void StoreFailure(int32_t code) override;

 private:
  uint8_t ucIsDefault;
  char acFolder[IPC_LOCAL_FOLDER_BYTES] = {};
};

// Forwards of one context reach the server in the order they were made
// (see ipc_forward_lane.h): the task takes its place in the context's lane
// when it is made, sends when every earlier forward has ended, and gives its
// place up once its own answer, failure or time-out is in, or when it ends
// or goes unrun. Its lifetime still counts from when it was made.
class IPCMessageForward : public IPCLocalServerTask {
 public:
  IPCMessageForward(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLVMS* requests, const char* vmsId,
                    int32_t openModal, const char* messageTo, const char* messageType);
  ~IPCMessageForward() override;
  int32_t Run() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  void LeaveLane();

  std::string type_;
  std::string target_;
  int32_t iOpenModal;
  uint64_t ullLanePlace;
  bool bSent = false;
};
