// The router-settings fetch (see the header).
#include "engine/tasks/onboarding/ipc_router_setting_task.h"

#include <string.h>

#include <algorithm>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/device/device_route.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_devices/cloud_device_records.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ipc_fan_out_task.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// Finds the account's router that the camera is connected to and copies its Wi-Fi name and key
// into the onboarding context. Send issues the request of a step and OnResponse reads its answer
// and sets the next step: device pages until the list ends, the match, the function section
// (older, then newer), then the host networks. Each step relies on what the earlier ones left in
// collected, functionSpec and the onboarding context. SetStep(-1) ends the walk on success and
// failure alike, and iErrorCode tells which it was.
IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK(uint32_t* outRequestId,
                                                                                 IPCAPPCONTEXT* context,
                                                                                 const char* routerMac,
                                                                                 const char* ssid)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1),
      routerMacKey(IPCUtils::MacTextToInt(routerMac)) {
  // A null ssid is kept as empty text, so the later comparison always has a string to read.
  UtilCopyText(expectedSsid, sizeof(expectedSsid), ssid != nullptr ? ssid : "");
}

IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::~IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK() { Withdraw(); }

QZWCOMMHLCLOUD* IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::Cloud() const {
  return pContext != nullptr ? pContext->GetCloudCommForDevice(nullptr) : nullptr;
}

QZWCOMMHLIPC* IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::Router() const {
  IPCONBOARDCONTEXT* onboard = pContext != nullptr ? pContext->GetOnboardContext() : nullptr;
  return onboard != nullptr ? onboard->GetRouterComm() : nullptr;
}

// Only a positive id counts as an open request. Both fields are cleared afterwards, so the calls
// from OnResponse, OnStop and the destructor withdraw a request at most once.
void IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::Withdraw() {
  if (pendingObject != nullptr && pendingComm > 0) IPCWithdrawCommRequest(pContext, pendingObject, pendingComm);
  pendingObject = nullptr;
  pendingComm = 0;
}

int32_t IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::OnStart() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### fetch qz-router settings start\n");
  return SetStep(kStepPage);
}

int32_t IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::Send(int32_t step) {
  if (step == kStepPage) return SendPage();
  // Matching needs no request: Match sets the next step itself, and kNoRequest says that there is
  // no answer to wait for.
  if (step == kStepMatch) {
    Match();
    return kNoRequest;
  }
  QZWCOMMHLIPC* router = Router();
  if (router == nullptr) {
    // The router's request object exists only while the cloud is signed in.
    iErrorCode = IPC_ERR_NETWORK;
    SetStep(-1);
    return kNoRequest;
  }
  const DeviceRoute viaCloud = DeviceRouteOf(DEVICE_ROUTE_VIA_CLOUD, -1, -1);
  int32_t id = 0;
  if (step == kStepFunctionSpec) {
    id = router->GetFunctionModuleSpec(CommAnswerQueue(), viaCloud);
  } else if (step == kStepNewSpec) {
    id = router->GetNewModuleSpec(CommAnswerQueue(), viaCloud);
  } else {
    // A router without a 5 GHz radio is asked for its 2.4 GHz network only.
    const int32_t only2g = functionSpec.modes5g == 0 && functionSpec.modes5g4 == 0 ? 1 : 0;
    id = router->GetWlanHost(only2g, functionSpec.bandSteering, CommAnswerQueue(), viaCloud);
  }
  // Remembered so that Withdraw can reach the request. An id that is not positive is stored too,
  // but Withdraw skips it.
  pendingObject = router;
  pendingComm = id;
  return id;
}

int32_t IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::SendPage() {
  QZWCOMMHLCLOUD* cloud = Cloud();
  if (cloud == nullptr) {
    iErrorCode = IPC_ERR;
    SetStep(-1);
    return kNoRequest;
  }
  const char* const types[] = {typeWireless, typeSmart};
  int32_t id = cloud->GetDeviceListByPage(nullptr, types, 2, pageIndex, kPageLimit, CommAnswerQueue());
  pendingObject = cloud;
  pendingComm = id;
  return id;
}

int32_t IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::OnResponse(int32_t step) {
  // Taken before Withdraw clears the field, because the page step still needs the object to ask
  // for the peer's IP.
  QZWCOMMHL* object = pendingObject;
  // Only a timeout leaves the request open. After any other outcome the pending fields are just
  // forgotten, while iCommRequestId still names the answer to read.
  if (iErrorCode == IPC_ERR_TIMEOUT) Withdraw();
  pendingObject = nullptr;
  pendingComm = 0;
  if (step == kStepPage) {
    // Asked before the error check, so a failed page also has its server's address looked up for
    // the result message.
    FetchPeerIp(object, iCommRequestId);
    if (iErrorCode != 0) return SetStep(-1);
    return ReadPage();
  }
  QZWCOMMHLIPC* router = Router();
  if (router != nullptr) FetchPeerIpFromComm(router->GetCloudComm(), iCommRequestId);
  if (step == kStepFunctionSpec || step == kStepNewSpec) {
    if (iErrorCode != 0) {
      if (step == kStepNewSpec) return SetStep(-1);
      // A router that does not know the older section may know the newer.
      iErrorCode = 0;
      iSubCode = 0;
      return SetStep(kStepNewSpec);
    }
    // An answer that arrives but cannot be read is treated like a failed one: the older section
    // leads to the newer, and the newer ends the task.
    if (ReadRadios(step == kStepNewSpec ? 1 : 0) != 0) {
      if (step == kStepNewSpec) {
        iErrorCode = IPC_ERR;
        return SetStep(-1);
      }
      return SetStep(kStepNewSpec);
    }
    return SetStep(kStepWlanHost);
  }
  if (iErrorCode != 0) return SetStep(-1);
  // The return value is not needed here, as StoreNetwork sets iErrorCode itself when there is no
  // usable network.
  StoreNetwork();
  return SetStep(-1);
}

int32_t IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::ReadPage() {
  QZWCOMMHLCLOUD* cloud = Cloud();
  QZWCloudDeviceInfo_s page[kPageLimit];
  memset(page, 0, sizeof(page));
  int count = 0;
  int totalNum = 0;
  int current = pageIndex;
  if (cloud == nullptr || cloud->OnGetDeviceListByPage(iCommRequestId, page, kPageLimit, &count, &totalNum,
                                                       &current) != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // The cloud's count is held to 0..20, so the loop below cannot read past the page array.
  count = std::max(0, std::min(count, (int)kPageLimit));
  // Done on the first page only, so total and capacity stay fixed whatever later pages announce.
  // An announced total of 3 gives room for 20, 45 gives 45, and 5000 gives 1024.
  if (collected == nullptr) {
    // Room for every router the first page announces, within the bound.
    total = std::max(0, totalNum);
    capacity = std::max((int32_t)kPageLimit, std::min(total, (int32_t)kMaxRouters));
    collected.reset(new IPCRouterRecord[(size_t)capacity]);
    memset(collected.get(), 0, sizeof(IPCRouterRecord) * (size_t)capacity);
  }
  for (int i = 0; i < count && collectedCount < capacity; ++i) {
    if (page[i].deviceMac == 0) continue;  // a record without a MAC names no router
    IPCRouterRecord* r = &collected[collectedCount++];
    r->mac = page[i].deviceMac;
    UtilCopyText(r->cloudDeviceId, sizeof(r->cloudDeviceId), page[i].deviceId);
  }
  // The next page follows the one the cloud says it gave; an empty page or
  // a full store ends the walk, so a cloud that miscounts cannot loop it.
  pageIndex = std::max(current, pageIndex) + kPageLimit;
  // pageIndex counts records, not pages. With a total of 45 the requests start at 0, 20 and 40;
  // the next value, 60, is past the total and leads to the match.
  if (count > 0 && pageIndex < total && pageIndex < capacity) return SetStep(kStepPage);
  return SetStep(kStepMatch);
}

int32_t IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::Match() {
  // This call reorders collected, so the index is valid for the array as it stands afterwards.
  int32_t at = IPCRouterRules::FindRouterByMac(collected.get(), collectedCount, routerMacKey);
  if (at < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: router not in the account's %d routers\n",
           collectedCount);
    iErrorCode = IPC_ERR_NO_DEVICE;
    return SetStep(-1);
  }
  IPCONBOARDCONTEXT* onboard = pContext != nullptr ? pContext->GetOnboardContext() : nullptr;
  // A missing context is no error at this point: the next Send then finds no router object and
  // ends the task with IPC_ERR_NETWORK.
  if (onboard != nullptr) {
    onboard->SetRouterAddress(collected[at].cloudDeviceId);
    // The cloud carries a request to a device of the account's list by the
    // device's number, which for that list is its MAC read as a number (the
    // list names no organisation): the router's request object is named so,
    // as every device object made from that list is.
    QZWCOMMHLIPC* router = onboard->GetRouterComm();
    if (router != nullptr) router->SetVmsDeviceId(IPCUtils::MacToKey(collected[at].mac));
  }
  return SetStep(kStepFunctionSpec);
}

int32_t IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::ReadRadios(int32_t newSection) {
  QZWCOMMHLIPC* router = Router();
  // Read into a local first, so functionSpec changes only when the whole answer was read.
  IPCRouterFunctionSpec spec{};
  int r = router != nullptr ? router->OnGetRouterRadios(iCommRequestId, newSection, &spec.bandSteering,
                                                        &spec.modes5g, &spec.modes5g4)
                            : QZWCOMMHLIPC_ERR;
  if (r != 0) return IPC_ERR;
  functionSpec = spec;
  return IPC_OK;
}

int32_t IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::StoreNetwork() {
  QZWCOMMHLIPC* router = Router();
  IPCONBOARDCONTEXT* onboard = pContext != nullptr ? pContext->GetOnboardContext() : nullptr;
  QZWWlanHost_s host{};
  QZWWlanBandSteer_s bandSteer{};
  char ssid[IPC_ROUTER_SSID_BYTES] = {};
  char key[IPC_ROUTER_KEY_BYTES] = {};
  iSubCode = router != nullptr ? router->OnGetWlanHost(iCommRequestId, &host, &bandSteer) : QZWCOMMHLIPC_ERR;
  int32_t r = IPC_ERR;
  // functionSpec must come from a successful ReadRadios, since its band-steering flag decides
  // which of the two networks is considered.
  if (iSubCode == 0) r = IPCRouterRules::ChooseNetwork(functionSpec, bandSteer, host, expectedSsid, ssid, key);
  if (r != 0) {
    ssid[0] = '\0';
    key[0] = '\0';
    iErrorCode = IPC_ERR;
  }
  // Called on failure too, with both texts empty, so that a network stored earlier does not
  // remain. It has to come before the wipe below, which clears the key it passes.
  if (onboard != nullptr) onboard->SetWifiTexts(ssid, key);
  // The router's keys leave no copy behind on the stack.
  volatile char* wipe[] = {key, host.key, bandSteer.key};
  // The sizes stand in the same order as the pointers in wipe. Another buffer needs an entry in
  // both arrays and a higher loop bound.
  const size_t sizes[] = {sizeof(key), sizeof(host.key), sizeof(bandSteer.key)};
  for (size_t i = 0; i < 3; ++i) {
    // The writes go through a volatile pointer because the compiler could otherwise drop them, the
    // buffers not being read again.
    for (size_t j = 0; j < sizes[i]; ++j) wipe[i][j] = 0;
  }
  return r;
}

int32_t IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK::OnStop() {
  // The open request is withdrawn before the result goes out. When the last answer has already
  // been read, nothing is pending and this does nothing.
  Withdraw();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### fetch qz-router settings end\n");
  return PostResultFormatted(537, 538, 540, 2, -1, -1, acCloudIp);
}
