// The app context's onboarding context: made on first use, freed in Stop,
// and its accessors for the caller.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

// Safe to call repeatedly: the check and the creation share one lock, so two first callers cannot
// make two contexts.
int32_t IPCAPPCONTEXT::SetupOnboardContext() {
  std::lock_guard<std::mutex> guard(onboardMutex);
  if (onboardContext != nullptr) return 0;
  onboardContext = new IPCONBOARDCONTEXT();
  // Done before the lock is released, so no other thread gets the context without its back
  // pointer.
  onboardContext->SetContext(this);
  return 0;
}

IPCONBOARDCONTEXT* IPCAPPCONTEXT::GetOnboardContext() {
  // Takes and releases onboardMutex itself, which is why the lock is taken only afterwards:
  // std::mutex is not recursive. A cleanup that slips in between leaves null here, so callers test
  // the result.
  SetupOnboardContext();
  std::lock_guard<std::mutex> guard(onboardMutex);
  return onboardContext;
}

// Detaches the pointer and wipes the default password under the lock, then deletes outside it, so
// the destructor does not run with onboardMutex held. Pointers handed out earlier by
// GetOnboardContext are dead afterwards; a later call there makes a fresh context.
int32_t IPCAPPCONTEXT::CleanupOnboardContext() {
  IPCONBOARDCONTEXT* gone = nullptr;
  {
    std::lock_guard<std::mutex> guard(onboardMutex);
    gone = onboardContext;
    onboardContext = nullptr;
    // Written through a volatile pointer because the compiler could otherwise drop the clearing as
    // a store nobody reads.
    volatile char* p = acOnboardDefaultPassword;
    for (size_t i = 0; i < sizeof(acOnboardDefaultPassword); ++i) p[i] = 0;
  }
  delete gone;
  return 0;
}

// The onboarding device belongs to the onboarding context, which keeps it
// out of the device lists; until that context exists there is none.
int32_t IPCAPPCONTEXT::HoldOnboardDevice(IPCDEVICE** out) {
  if (out == nullptr) return IPC_ERR;
  // Held across the call into the context, so CleanupOnboardContext cannot detach and delete it
  // midway.
  std::lock_guard<std::mutex> guard(onboardMutex);
  *out = onboardContext != nullptr ? onboardContext->HoldOnboardDevice() : nullptr;
  return *out != nullptr ? IPC_OK : IPC_ERR;
}

int32_t IPCAPPCONTEXT::SetOnboardDefaultPassword(const char* password) {
  std::lock_guard<std::mutex> guard(onboardMutex);
  volatile char* p = acOnboardDefaultPassword;
  // The old password is wiped before the new one is looked at, so it is gone even when the new one
  // is refused. Null therefore works as a plain clear and returns 0.
  for (size_t i = 0; i < sizeof(acOnboardDefaultPassword); ++i) p[i] = 0;
  if (password == nullptr) return 0;
  // A cut password would be another password: refused whole.
  return UtilCopyWholeText(acOnboardDefaultPassword, sizeof(acOnboardDefaultPassword), password) == 0
             ? 0
             : IPC_ERR_ARGUMENT;
}

int32_t IPCAPPCONTEXT::CopyOnboardDefaultPassword(char* out, size_t size) {
  if (out == nullptr || size == 0) return IPC_ERR;
  std::lock_guard<std::mutex> guard(onboardMutex);
  // An unset password is reported as an error with an empty text, so the caller can tell it from a
  // stored one.
  if (acOnboardDefaultPassword[0] == '\0') {
    out[0] = '\0';
    return IPC_ERR;
  }
  return UtilCopyWholeText(out, size, acOnboardDefaultPassword) == 0 ? 0 : IPC_ERR;
}

// ---- accessors ----

int32_t IPCAPPCONTEXT::StartOnboard(const char* address, int32_t httpPort, int32_t httpsSupport) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  return onboard != nullptr ? onboard->StartOnboard(address, httpPort, httpsSupport) : IPC_ERR;
}

int32_t IPCAPPCONTEXT::GetOnboardCodeAndMode(char* code, int32_t* mode) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  if (onboard == nullptr) return IPC_ERR;
  // The code buffer has no size parameter: the caller must provide IPC_ONBOARD_CODE_TEXT_BYTES. A
  // null code or mode just skips that value.
  if (code != nullptr) UtilCopyText(code, IPC_ONBOARD_CODE_TEXT_BYTES, onboard->GetOnboardDevice()->GetQRCode());
  if (mode != nullptr) *mode = onboard->GetPasswordMode();
  return 0;
}

int32_t IPCAPPCONTEXT::GetOnboardConnectStatus(int32_t* status) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  // The status is the only result here, so a null pointer is an error, not a value to skip as in
  // GetOnboardReply.
  if (onboard == nullptr || status == nullptr) return IPC_ERR;
  *status = onboard->GetConnectStatus();
  return 0;
}

// Each output is optional, and the results of the three reads are not passed on: 0 means only that
// the context was there. macText carries no size, so the caller must know how much room
// GetDeviceMacText needs.
int32_t IPCAPPCONTEXT::GetOnboardReply(int32_t* word, int32_t* waitMs, char* macText) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  if (onboard == nullptr) return IPC_ERR;
  if (word != nullptr) onboard->GetReplyWord(word);
  if (waitMs != nullptr) onboard->GetReplyWaitTime(waitMs);
  if (macText != nullptr) onboard->GetDeviceMacText(macText);
  return 0;
}

int32_t IPCAPPCONTEXT::GetOnboardWifiList(QZWOnboardWifiInfo* out, int32_t capacity, int32_t* count) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  return onboard != nullptr ? onboard->GetScannedWifiList(out, capacity, count) : IPC_ERR;
}

int32_t IPCAPPCONTEXT::GetOnboardDeviceState(int32_t* online, int32_t* state, int32_t* kind, int32_t* subType) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  if (onboard == nullptr) return IPC_ERR;
  IPCDEVICE* d = onboard->GetOnboardDevice();
  // Reduces the list's value to a flag: 2 becomes 1, while 0 and -1 both become 0.
  if (online != nullptr) *online = d->GetListOnline(IPC_LIST_LOCAL) > 0 ? 1 : 0;
  if (state != nullptr) *state = d->GetOnboardState();
  if (kind != nullptr) *kind = d->GetDeviceType();
  if (subType != nullptr) *subType = d->GetSubType();
  return 0;
}

int32_t IPCAPPCONTEXT::GetOnboardDevicePassword(char* out, size_t size) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  // The password lives in the device's request object, not in the context. Before that object has
  // been set on the device there is nothing to ask, and the call fails with IPC_ERR.
  QZWCOMMHL* comm = onboard != nullptr ? onboard->GetOnboardDevice()->GetComm() : nullptr;
  return comm != nullptr ? comm->GetPassword(out, size) : IPC_ERR;
}

int32_t IPCAPPCONTEXT::SetOnboardDevicePassword(const char* password) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  QZWCOMMHL* comm = onboard != nullptr ? onboard->GetOnboardDevice()->GetComm() : nullptr;
  return comm != nullptr ? comm->SetPassword(password) : IPC_ERR;
}

int32_t IPCAPPCONTEXT::SetOnboardDeviceServer(const char* host, int32_t port) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  QZWCOMMHL* comm = onboard != nullptr ? onboard->GetOnboardDevice()->GetComm() : nullptr;
  return comm != nullptr ? comm->SetServer(host, port, "") : IPC_ERR;
}

int32_t IPCAPPCONTEXT::CheckOnboardSsid(const char* value, char* messageOut) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  return onboard != nullptr ? onboard->CheckConnectPassword(value, messageOut) : IPC_ERR;
}

int32_t IPCAPPCONTEXT::CheckOnboardWifiPassword(const char* password, int32_t encryption, char* messageOut) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  if (onboard == nullptr || password == nullptr) return IPC_ERR;
  QZWOnboardWifiInfo entry{};
  // A password too long for the field is refused whole, since a check of a cut one would judge a
  // different password.
  if (UtilCopyWholeText(entry.password, sizeof(entry.password), password) != 0) return IPC_ERR_ARGUMENT;
  entry.encryption = encryption;
  int32_t r = onboard->CheckConnectPasswordByType(&entry, messageOut);
  // The entry is a stack copy of the password, so it is cleared before returning, whatever the
  // check answered; r was saved first for that reason.
  volatile char* p = entry.password;
  for (size_t i = 0; i < sizeof(entry.password); ++i) p[i] = 0;
  return r;
}

int32_t IPCAPPCONTEXT::ComputeOnboardValue(int32_t kind, int32_t a, int32_t b) {
  // A static function, so this works without an onboarding context and does not create one.
  return IPCONBOARDCONTEXT::PackBandKey(kind, a, b);
}

int32_t IPCAPPCONTEXT::CheckOnboardCodeChecksum(int32_t mode, int32_t a, int32_t b, const char* code) {
  (void)mode;
  (void)a;
  (void)b;
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  if (onboard == nullptr || code == nullptr) return IPC_ERR;
  char id[IPC_ONBOARD_ID_BYTES] = {};
  OnboardCodeToId(id, code);
  return onboard->ComputeCodeChecksum();
}
