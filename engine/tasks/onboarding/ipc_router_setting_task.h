// IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK: the network a camera should join,
// taken from the maker's router it is connected to.
//
// Contract: the account's routers (both router types) are read from the
// cloud device list page by page; the one whose MAC the camera's router MAC
// is, or is up to three above, becomes the onboarding context's router
// (SetRouterAddress with its cloud device id), and the router's request
// object takes that router's MAC as its device number, with no
// organisation, as every device of the account's list has it: the cloud's
// passthrough path names a device so. Through the cloud (never directly) the
// router is asked for its function section (the newer one when the first
// fails), then for its host networks; the network chosen by the router
// rules goes into the onboarding context (SetWifiTexts), or both texts
// empty when the answer gives none.
//
// Results (one message, texts 537/538/540, kind 2, the IP of the last
// answering server as text): 0 texts stored; -6 the router is not in the
// account's list; -15 no request object for the router (no cloud
// session); -1 no usable network (texts cleared); a failed page or answer
// ends with its own code; -2 the lifetime (15 s) ran out.
//
// Secrets: the router's key is stored in the onboarding context only,
// never logged.
//
// Threads: the executor thread.
#pragma once
#include <stdint.h>

#include <memory>

#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/onboarding/ipc_router_setting_rules.h"

class QZWCOMMHL;
class QZWCOMMHLCLOUD;
class QZWCOMMHLIPC;

#define IPC_ROUTER_TYPE_BYTES 64

class IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kStepPage = 11;
  static constexpr int32_t kStepMatch = 12;
  static constexpr int32_t kStepFunctionSpec = 13;
  static constexpr int32_t kStepNewSpec = 14;
  static constexpr int32_t kStepWlanHost = 15;
  static constexpr int32_t kPageLimit = 20;
  // The most routers kept of an account, whatever "totalNum" says.
  static constexpr int32_t kMaxRouters = 1024;

  // routerMac: "xx-xx-xx-xx-xx-xx"; expectedSsid: at most 32 characters.
  IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* routerMac,
                                          const char* expectedSsid);
  ~IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK() override;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  int64_t GetRouterMacKey() const { return routerMacKey; }
  int32_t GetCollectedCount() const { return collectedCount; }

 private:
  QZWCOMMHLCLOUD* Cloud() const;
  QZWCOMMHLIPC* Router() const;
  int32_t SendPage();
  int32_t ReadPage();
  int32_t Match();
  int32_t ReadRadios(int32_t newSection);
  int32_t StoreNetwork();
  // The request that is waited for, withdrawn when the task ends early.
  void Withdraw();

  int64_t routerMacKey = 0;
  char expectedSsid[IPC_ROUTER_SSID_BYTES] = {};
  char typeWireless[IPC_ROUTER_TYPE_BYTES] = "WIRELESSROUTER";
  char typeSmart[IPC_ROUTER_TYPE_BYTES] = "SMARTROUTER";
  int32_t pageIndex = 0;
  std::unique_ptr<IPCRouterRecord[]> collected;
  int32_t collectedCount = 0;
  int32_t capacity = 0;
  int32_t total = 0;
  IPCRouterFunctionSpec functionSpec{};
  QZWCOMMHL* pendingObject = nullptr;
  int32_t pendingComm = 0;
};
