// The VMS account tasks: the user's organisations, the current user's role
// in one, a temporary key, the maker-account information and the latest
// client software. Each sends one request of the family and stores what
// it learnt:
//
// - organisations (through the account's cloud): the enterprise list is
//   replaced by the reply's, in reply order;
// - current user: the role text and the request outcome of the enterprise
//   context (the reply's code and message; code -1 with the service's error
//   text when the reply cannot be read, and result -1);
// - temporary key (through the account's cloud): the key, empty when the
//   reply cannot be read;
// - maker-account information: nothing is read; the task ends with the
//   reply and posts its result (a task that lingered without one would
//   hold the executor for its whole lifetime);
// - latest software (kind 0 the plug-in, else the PC client): the engine's
//   latest-software block.
#pragma once
#include <stdint.h>

#include "engine/tasks/vms/ipc_vms_request_task.h"

class IPCAppVMSGetEnterpriseInfoListTask : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSGetEnterpriseInfoListTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
      : IPCAppVmsRequestTask(outRequestId, context, nullptr) {}

 protected:
  QZWCOMMHLCLOUD* RequestObject() override;
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;
};

class IPCAppVMSGetCurrentUserInfoTask : public IPCAppVmsRequestTask {
 public:
  using IPCAppVmsRequestTask::IPCAppVmsRequestTask;

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;
};

class IPCAppVMSGetTempkeyTask : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSGetTempkeyTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
      : IPCAppVmsRequestTask(outRequestId, context, nullptr) {}

 protected:
  QZWCOMMHLCLOUD* RequestObject() override;
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;
};

class IPCAppVMSGetKorvatInfoTask : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSGetKorvatInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
      : IPCAppVmsRequestTask(outRequestId, context, nullptr) {}

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD*, int32_t) override {}
};

class IPCAppVMSGetLatestSoftwareTask : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSGetLatestSoftwareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId, int32_t kind)
      : IPCAppVmsRequestTask(outRequestId, context, vmsId), iKind(kind) {}

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  int32_t iKind;
};
