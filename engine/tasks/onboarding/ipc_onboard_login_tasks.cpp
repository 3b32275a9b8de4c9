// The onboarding login (device login sub-task, module document, system record)
// and the static address change with its second login.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/onboarding/ipc_onboard_executor_tasks.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The user name a new onboarding device takes.
const char kOnbLoginUser[] = "login";
// Results of the two reads after the login.
const int32_t kOnbLoginModuleSpecFailed = -126;
const int32_t kOnbLoginSystemFailed = -127;
// The new address is static.
const int kOnbLoginWanStatic = 1;

void OnbLoginWipe(char* text, size_t size) {
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace

// ---- login ----

IPCAPPONBOARDLOGINTASK::IPCAPPONBOARDLOGINTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* u,
                                               const char* p, int32_t flag)
    : IPCOnboardExecutorTask(outRequestId, context, nullptr, IPC_LIST_LOCAL), useDefault(flag) {
  UtilCopyText(user, sizeof(user), u != nullptr && u[0] != '\0' ? u : kOnbLoginUser);
  if (flag == 0 && p != nullptr) UtilCopyText(password, sizeof(password), p);
}

IPCAPPONBOARDLOGINTASK::~IPCAPPONBOARDLOGINTASK() { OnbLoginWipe(password, sizeof(password)); }

int32_t IPCAPPONBOARDLOGINTASK::OnStart() {
  if (useDefault != 0 && pContext->CopyOnboardDefaultPassword(password, sizeof(password)) != 0) {
    // No factory password is built in: without the deployment's there is
    // nothing to log in with.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: no onboarding factory password is set\n");
    iErrorCode = IPC_ERR_ARGUMENT;
    return SetStep(-1);
  }
  return SetStep(kStepLogin);
}

int32_t IPCAPPONBOARDLOGINTASK::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return NoRequestObject();
  if (step == kStepLogin) return PostDeviceLogin(user, password);
  if (step == kStepModuleSpec) return ipc->GetModuleSpec(CommAnswerQueue(), route);
  if (step == kStepSystem) return ipc->GetSysSection(CommAnswerQueue(), route);
  return kNoRequest;
}

int32_t IPCAPPONBOARDLOGINTASK::OnResponse(int32_t step) {
  if (step == kStepLogin) {
    if (iErrorCode != IPC_OK) return SetStep(-1);
    // The record keeps what logged in, as a listed device's does: a later
    // login (after an address change) uses it.
    Target()->SetUsername(user);
    Target()->SetPassword(password);
    return SetStep(kStepModuleSpec);
  }
  QZWCOMMHLIPC* ipc = Requests();
  if (step == kStepModuleSpec) {
    if (iErrorCode != IPC_OK || ipc == nullptr) {
      iErrorCode = kOnbLoginModuleSpecFailed;
      return SetStep(-1);
    }
    iSubCode = ipc->OnGetModuleSpec(iCommRequestId, Target()->GetModuleSpec(-1), "module_spec", -1, 1);
    // The version check is a bridge's: a camera names no bridge version.
    const bool bridge = Target()->GetModuleSpec(-1)->cpe_version[0] != '\0';
    if (iSubCode != 0 || (bridge && Target()->CheckCpeVersion() == 0)) {
      iErrorCode = IPC_ERR_VERSION_LOW;
      return SetStep(-1);
    }
    return SetStep(kStepSystem);
  }
  if (iErrorCode != IPC_OK || ipc == nullptr) {
    iErrorCode = kOnbLoginSystemFailed;
    return SetStep(-1);
  }
  memset(&sys, 0, sizeof(sys));
  iSubCode = ipc->OnGetSystemSys(iCommRequestId, &sys, 1);
  iErrorCode = iSubCode != 0 ? kOnbLoginSystemFailed : IPC_OK;
  return SetStep(-1);
}

int32_t IPCAPPONBOARDLOGINTASK::OnStop() {
  // The text tells which password was used: "0" the factory one, "1" the user's.
  const char* which = useDefault != 0 ? "0" : "1";
  if (iErrorCode == IPC_OK) return PostResultFormatted(0, 538, 540, 4, -1, sys.quicksetDone, which);
  return PostResultFormatted(0, 538, 540, 2, -1, iSubCode, which);
}

// ---- modify IP ----

std::atomic<int32_t> IPCAPPONBOARDMODIFYIPTASK::devicePort{80};

int32_t IPCAPPONBOARDMODIFYIPTASK::SetDevicePort(int32_t port) {
  if (port < 1 || port > 65535) return IPC_ERR_ARGUMENT;
  devicePort.store(port);
  return 0;
}

IPCAPPONBOARDMODIFYIPTASK::IPCAPPONBOARDMODIFYIPTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     IPCDEVICE* device, int32_t listType, const char* a,
                                                     const char* m, int32_t flag)
    : IPCOnboardExecutorTask(outRequestId, context, flag != 0 ? device : nullptr,
                             flag != 0 ? listType : IPC_LIST_LOCAL) {
  // With the device flag the task works on its own (listed) device, else
  // on the onboarding device (Target).
  UtilCopyText(address, sizeof(address), a != nullptr ? a : "");
  UtilCopyText(netmask, sizeof(netmask), m != nullptr ? m : "");
  // The second login comes more than 15 s after the change: the default
  // lifetime of 15 s would always end the task first.
  SetTimeout(kLifetimeSeconds);
}

int32_t IPCAPPONBOARDMODIFYIPTASK::OnStart() { return SetStep(kStepModify); }

int32_t IPCAPPONBOARDMODIFYIPTASK::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return NoRequestObject();
  if (step == kStepModify) {
    return ipc->ModifyStaticIP(kOnbLoginWanStatic, IPCUtils::Ipv4TextToInt(address), IPCUtils::Ipv4TextToInt(netmask),
                               CommAnswerQueue(), route);
  }
  if (NowMs() - changeMs <= kReloginWaitMs) return kNoRequest;
  // The same user name and password again, through the device login,
  // which asks the device for its challenge and never sends the password
  // in a weaker form than the device offers.
  return PostDeviceLogin(Target()->GetUsername(), Target()->GetPassword());
}

int32_t IPCAPPONBOARDMODIFYIPTASK::OnResponse(int32_t step) {
  if (step != kStepModify || iErrorCode != IPC_OK) return SetStep(-1);
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr || ipc->SetServer(address, devicePort.load(), "") != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  changeMs = NowMs();
  return SetStep(kStepRelogin);
}

int32_t IPCAPPONBOARDMODIFYIPTASK::OnStop() { return PostResultFormatted(0, 538, 540, -1, -1, -1, nullptr); }
