// The onboarding code rules the app context exposes (the fields of the
// onboarding device's code, the code text check, the Wi-Fi type map), the
// code's store, and the set-up of the onboarding device's request object.
#include "engine/context/ipc_app_context.h"

#include <ctype.h>
#include <string.h>

#include "engine/comm/qzwcomm_executor.h"
#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The code text check's answer for a text that is no code but exactly as
// long as the longest code text read.
const int32_t kOnboardCodeTextFull = 2;

}  // namespace

#define ONBOARD_CODE_FIELD(name, rule)                                      \
  int32_t IPCAPPCONTEXT::name() {                                          \
    IPCONBOARDCONTEXT* onboard = GetOnboardContext();                      \
    return onboard != nullptr ? rule(onboard->GetOnboardDevice()->GetQRCode()) : -1; \
  }
ONBOARD_CODE_FIELD(GetOnboardBrand, IPCUtils::OnboardCodeBrand)
ONBOARD_CODE_FIELD(GetOnboardBandClass, IPCUtils::OnboardCodeBandClass)
ONBOARD_CODE_FIELD(GetOnboardModelDigit, IPCUtils::OnboardCodeModelDigit)
ONBOARD_CODE_FIELD(GetOnboardDeviceKind, IPCUtils::OnboardCodeDeviceKind)
ONBOARD_CODE_FIELD(GetOnboardPasswordFlag, IPCUtils::OnboardCodeNeedsPassword)
#undef ONBOARD_CODE_FIELD

int32_t IPCAPPCONTEXT::CheckOnboardCodeText(const char* text) {
  if (text == nullptr) return -1;
  if (IPCUtils::CheckOnboardCode(text) == 0) return 1;
  return strnlen(text, IPC_ONBOARD_CODE_TEXT_MAX + 1) == IPC_ONBOARD_CODE_TEXT_MAX ? kOnboardCodeTextFull : -1;
}

int32_t IPCAPPCONTEXT::MapWifiType(int32_t type) {
  if (type == 5 || type == 15) return 0;
  if (type == 6 || type == 16) return 1;
  return -1;
}

int32_t IPCAPPCONTEXT::SetOnboardCode(const char* text, int32_t fromId) {
  if (text == nullptr) return IPC_ERR;
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  if (onboard == nullptr) return IPC_ERR;
  char code[IPC_ONBOARD_CODE_TEXT_BYTES] = {};
  if (fromId != 0) {
    char upper[IPC_ONBOARD_ID_BYTES + 1] = {};
    if (strnlen(text, sizeof(upper)) >= sizeof(upper)) return IPC_ERR;
    for (size_t i = 0; text[i] != '\0'; ++i) upper[i] = (char)toupper((unsigned char)text[i]);
    if (MakeOnboardCode(code, upper) != 0) return IPC_ERR;
  } else if (UtilCopyWholeText(code, sizeof(code), text) != 0) {
    return IPC_ERR;
  }
  if (CheckOnboardCodeText(code) != 1) return IPC_ERR;
  onboard->GetOnboardDevice()->SetQRCode(code);
  onboard->SetPasswordMode(fromId);
  return 0;
}

int32_t IPCAPPCONTEXT::SetupOnboardDevice(IPCDEVICE* device, const IPCOnboardSetup* setup, const IPCDeviceId* key) {
  if (device == nullptr || setup == nullptr || key == nullptr) return IPC_ERR;
  device->SetCloudComm(nullptr);
  device->SetCommSchema(GetIPCCommConfig());
  device->SetCommExecutor(GetCommExecutor());
  device->SetHttpPort(setup->httpPort);
  device->SetHttpsSupport(setup->httpsSupport);
  device->SetDeviceID(key->llDeviceId);
  int32_t kind = -1, subType = -1;
  IPCUtils::SplitStreamType(&kind, &subType, setup->kindCode);
  device->SetDeviceType(kind);
  device->SetQRCode(setup->qrCode);
  device->SetIP(setup->address);
  device->SetUsername(setup->username);
  device->SetPassword(setup->password);
  if (key->llDeviceId == -1) {
    device->SetMac("");
  } else {
    device->SetMacFromDeviceID(key->llDeviceId);
  }
  if (key->iListType >= 0) device->SetListOnline(0, key->iListType);
  device->DestroyComm();
  // The device schema goes with the object: its builders check every value
  // against it and would refuse all without one.
  int32_t protocol = setup->httpsSupport != 0 ? QZWCOMMHLIPC_PROTOCOL_HTTPS : QZWCOMMHLIPC_PROTOCOL_HTTP;
  QZWCOMMHLIPC* comm = new QZWCOMMHLIPC(nullptr, GetIPCCommConfig(), setup->address, setup->httpPort, protocol);
  device->SetComm(comm, 1);
  GetCommExecutor()->RegisterComm(comm->GetComm());
  return 0;
}
