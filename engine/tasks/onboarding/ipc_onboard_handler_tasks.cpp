// The onboarding handler tasks (ipc_onboard_handler_tasks.h).
#include "engine/tasks/onboarding/ipc_onboard_handler_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The values follow the field order success, failure, timeout: a scan that ends well posts text
// 429, a failed one 430 and one that ran out of time 431. ReportResult passes them on in the same
// order.
const IPCOnboardTexts kOnbHandlerGenericTexts = {537, 538, 540};
const IPCOnboardTexts kOnbHandlerScanTexts = {429, 430, 431};
const IPCOnboardTexts kOnbHandlerSendWifiTexts = {432, 433, 434};

// The onboarding device is always asked directly, never through the cloud.
const DeviceRoute kOnbHandlerDirectRoute = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);

// Bridge requests go to the 5 GHz band only.
const int kOnbHandlerNo2g = 0;
const int kOnbHandlerUse5g = 1;

// Device kinds whose Wi-Fi key goes out encrypted under their own key.
const int32_t kOnbHandlerKindCamera = 0;
const int32_t kOnbHandlerKindRecorder = 1;

// Writing through a volatile pointer keeps the compiler from dropping the loop as a dead store
// when the struct is about to go out of scope. The whole array is cleared, including bytes behind
// the terminator.
void OnbHandlerWipeKey(QZWOnboardWifiInfo* entry) {
  volatile char* p = entry->password;
  for (size_t i = 0; i < sizeof(entry->password); ++i) p[i] = 0;
}

}  // namespace

IPCOnboardRemoteTask::IPCOnboardRemoteTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCOnboardTexts t)
    : IPCBASEREMOTEONBOARDDEVICETASK(outRequestId, context, DeviceRef{-1, -1, -1}), texts(t) {
  // The onboarding device has no stored login to renew a session with.
  reloginEnabled = 0;
}

int32_t IPCOnboardRemoteTask::ReportResult() {
  return PostResultFormatted(texts.success, texts.failure, texts.timeout, -1, -1, -1, nullptr);
}

// The cast gives null both for a device without a comm object and for one whose comm object is of
// another class. Callers must test the result before sending or reading an answer.
QZWCOMMHLIPC* IPCOnboardRemoteTask::Requests() const {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

RecordQueue* IPCOnboardRemoteTask::Answers() const { return pContext->GetCommOutQueue(1); }

// ---- WAN status ----

IPCAPPONBOARDGETWANSTATUSTASK::IPCAPPONBOARDGETWANSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCOnboardRemoteTask(outRequestId, context, kOnbHandlerGenericTexts) {}

// The return value is the request's id, or IPC_ERR when there is nothing to send on. This task
// keeps the inherited OnResponse, which reads nothing out of the answer.
int32_t IPCAPPONBOARDGETWANSTATUSTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetWanStatus(Answers(), kOnbHandlerDirectRoute) : IPC_ERR;
}

// ---- Wi-Fi scan ----

IPCAPPONBOARDSCANWIFITASK::IPCAPPONBOARDSCANWIFITASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCOnboardRemoteTask(outRequestId, context, kOnbHandlerScanTexts) {}

int32_t IPCAPPONBOARDSCANWIFITASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->ScanWifi(Answers(), kOnbHandlerDirectRoute) : IPC_ERR;
}

// The return value is 0 on each path; the outcome travels in iErrorCode and iSubCode. An answer
// that already failed is left alone, so its error code reaches the result unchanged.
int32_t IPCAPPONBOARDSCANWIFITASK::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  QZWCOMMHLIPC* ipc = Requests();
  IPCONBOARDCONTEXT* onboard = pContext->GetOnboardContext();
  if (ipc == nullptr || onboard == nullptr) {
    iErrorCode = IPC_ERR;
    return 0;
  }
  // An answer listing more networks than the buffer holds: the first ones.
  static_assert(IPC_ONBOARD_SCAN_CAPACITY <= QZW_WIFI_SCAN_CAPACITY, "the scan buffer holds a whole list");
  // The trailing parentheses zero the entries, so fields the reader does not fill hold no leftover
  // heap bytes.
  QZWOnboardWifiInfo* buffer = new QZWOnboardWifiInfo[IPC_ONBOARD_SCAN_CAPACITY]();
  int count = 0;
  // The lock spans both the reading of the answer and the replacement of the list. There is no
  // early return between here and Unlock, and one added later would have to release the lock and
  // free the buffer.
  onboard->Lock();
  int r = ipc->OnScanWifi(iCommRequestId, IPC_ONBOARD_SCAN_CAPACITY, &count, buffer);
  iSubCode = r;
  if (r != 0) {
    iErrorCode = IPC_ERR;
  } else {
    // Clearing happens only after a good read, so a failed scan leaves the previous list in place.
    // Without it the new networks would be added to the old ones.
    onboard->ClearScannedWifiList();
    onboard->AddScannedWifiList(count, buffer);
  }
  onboard->Unlock();
  delete[] buffer;
  return 0;
}

// ---- send Wi-Fi settings ----

IPCAPPONBOARDSENDWIFIINFOTASK::IPCAPPONBOARDSENDWIFIINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             const QZWOnboardWifiInfo& e)
    : IPCOnboardRemoteTask(outRequestId, context, kOnbHandlerSendWifiTexts), entry(e) {}

// The task holds the key in the clear for its whole life, so the wipe belongs here and covers
// tasks that never got to send.
IPCAPPONBOARDSENDWIFIINFOTASK::~IPCAPPONBOARDSENDWIFIINFOTASK() { OnbHandlerWipeKey(&entry); }

int32_t IPCAPPONBOARDSENDWIFIINFOTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  // Encryption works on a copy, because it overwrites the password field. The member keeps the
  // plain key, so another call of Send would not encrypt a ciphertext.
  QZWOnboardWifiInfo sent = entry;
  const int32_t kind = device->GetDeviceType();
  // An open network has an empty key and skips encryption, whatever the device kind. For example,
  // kind 0 with an 8-character key takes the first device key, kind 1 the second, and kind 2 gets
  // the key as entered.
  if (sent.password[0] != '\0' && (kind == kOnbHandlerKindCamera || kind == kOnbHandlerKindRecorder)) {
    char cipher[IPC_DEVICE_CIPHER_BYTES] = {};
    // The length is bounded by the array, so a key that fills it without a terminator is not read
    // past its end.
    const int32_t length = (int32_t)strnlen(sent.password, sizeof(sent.password));
    int32_t r = kind == kOnbHandlerKindCamera ? IPCUtils::RsaEncryptWithDeviceKey(sent.password, length, cipher)
                                    : IPCUtils::RsaEncryptWithDeviceKey2(sent.password, length, cipher);
    // The plain text goes before the result is checked, so the failure return below leaves no
    // readable key in this copy.
    OnbHandlerWipeKey(&sent);
    if (r < 0) {
      // Never the key in the clear to a device that decrypts it.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Wi-Fi key not encrypted for kind %d, not sent\n",
             kind);
      return IPC_ERR;
    }
    UtilCopyText(sent.password, sizeof(sent.password), cipher);
  }
  int32_t id = ipc->SendWifiInfo(&sent, Answers(), kOnbHandlerDirectRoute);
  // The request call still reads this copy, so the wipe has to come after it. For other device
  // kinds the copy holds the plain key.
  OnbHandlerWipeKey(&sent);
  return id;
}

int32_t IPCAPPONBOARDSENDWIFIINFOTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  QZWCOMMHLIPC* ipc = Requests();
  IPCONBOARDCONTEXT* onboard = pContext->GetOnboardContext();
  WifiConnectResult reply{};
  // A missing request object or context becomes an error code here, which is why the context can
  // be used without another test after the check below.
  int r = ipc != nullptr && onboard != nullptr ? ipc->OnSendWifiInfo(iCommRequestId, &reply) : IPC_ERR;
  iSubCode = r;
  if (r != 0) {
    iErrorCode = IPC_ERR;
    return 0;
  }
  // The connect status task takes its wait from the same context, so this answer should be read
  // before that task starts polling.
  onboard->SetWaitTime(&reply);
  return 0;
}

// ---- the bridge's motor scan stop, the name, the link distance ----

IPCAPPONBOARDSTOPSCANTASK::IPCAPPONBOARDSTOPSCANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCOnboardRemoteTask(outRequestId, context, kOnbHandlerGenericTexts) {}

int32_t IPCAPPONBOARDSTOPSCANTASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->CPEStopMotorScan(kOnbHandlerNo2g, kOnbHandlerUse5g, Answers(), kOnbHandlerDirectRoute) : IPC_ERR;
}

IPCAPPONBOARDMODIFYDEVNAMETASK::IPCAPPONBOARDMODIFYDEVNAMETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const char* text)
    : IPCOnboardRemoteTask(outRequestId, context, kOnbHandlerGenericTexts) {
  // A null name is stored as an empty one. The text is copied into the task, so the caller's
  // buffer need not outlive the constructor.
  UtilCopyText(name, sizeof(name), text != nullptr ? text : "");
}

int32_t IPCAPPONBOARDMODIFYDEVNAMETASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  // Form 0: the alias ("dev_alias" of "sys").
  return ipc != nullptr ? ipc->SetDeviceAlias(0, name, Answers(), kOnbHandlerDirectRoute) : IPC_ERR;
}

IPCAPPONBOARDMODIFYDISTANCETASK::IPCAPPONBOARDMODIFYDISTANCETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 int32_t a, int32_t n)
    : IPCOnboardRemoteTask(outRequestId, context, kOnbHandlerGenericTexts), autoDistance(a), ackNumber(n) {}

// Both values go out as the constructor received them; no range is checked here.
int32_t IPCAPPONBOARDMODIFYDISTANCETASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->CPESetWdsDistance(autoDistance, ackNumber, kOnbHandlerNo2g, kOnbHandlerUse5g, Answers(), kOnbHandlerDirectRoute)
                        : IPC_ERR;
}
