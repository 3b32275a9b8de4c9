// The add-by-address and add-by-QR-code tasks.
#include "engine/tasks/device/ipc_device_add_tasks.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const int32_t kKindRecorder = 1;
const int32_t kListChangedBroadcast = 2;
const int32_t kResultTypeAdd = 4;     // payload and extra text
const int32_t kResultTypeQRCode = 1;  // payload
const char kModelParameter[] = "deviceModel";
const size_t kCloudIdBytes = 65;  // the record's cloud device id and NUL
const size_t kModelBytes = 65;    // the record's model text and NUL

// The statistics code of an add: the sub-code of a device or cloud error.
int32_t StatCode(int32_t code, int32_t subCode) { return code == IPC_ERR_SERVER ? subCode : code; }

// A record bound to what the add request names; null when there is no list.
IPCDEVICE* NewRecord(IPCAPPCONTEXT* context, const DeviceConnectInfo* request, const IPCDeviceId& ref) {
  // A task may have no context; the null record returned then is what keeps both Run methods from
  // using it for the add.
  IPCDeviceListContext* list = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (list == nullptr) return nullptr;
  IPCDEVICE* record = new IPCDEVICE();
  // The id the request names: a real device id, or -1 for a device added
  // by its address, which takes its own once connected.
  if (list->BindNewDevice(record, request, &ref) != 0) {
    // A failed bind leaves this function as the record's only user, so it is released here. On
    // success the caller takes it over and must release it.
    IPCDEVICE::Release(record);
    return nullptr;
  }
  return record;
}

// The too-old text replaces the add's own: a recorder's and a camera's differ.
void TooOldText(char* text, int32_t kind) {
  // Any kind other than kKindRecorder gets the camera text.
  GetEngineMessage(text, kind == kKindRecorder ? IPCAPPADDDEVICETASK::kRecorderTooOldText
                                               : IPCAPPADDDEVICETASK::kCameraTooOldText);
}

}  // namespace

// ---- by address ----

IPCAPPADDDEVICETASK::IPCAPPADDDEVICETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCBaseDeviceTask(outRequestId, context, ref) {
  memset(&addRequest, 0, sizeof(addRequest));
}

// The request holds the device's password. A plain memset just before the object ends may be
// optimised away, explicit_bzero may not.
IPCAPPADDDEVICETASK::~IPCAPPADDDEVICETASK() { explicit_bzero(addRequest.password, sizeof(addRequest.password)); }

// Adds the device, settles the text and codes, does the follow-up requests for the new list entry,
// and then posts the broadcast, the statistics event and the result. The steps on the text depend
// on their order, since later ones overwrite earlier ones, and the record must live until its
// login failure has been read.
int32_t IPCAPPADDDEVICETASK::Run() {
  char text[ENGINE_TEXT_BYTES] = {};
  char attempts[16] = {};
  int64_t newId = -1;
  // Starts as attempted, so only the cloud add can report that no bind was tried.
  int32_t bindAttempted = 1;
  int32_t subCode = 0;
  const int32_t listType = deviceRef.iListType;
  IPCDEVICE* record = NewRecord(pContext, &addRequest, deviceRef);
  if (record == nullptr) {
    iErrorCode = IPC_ERR;
  } else if (listType != 0) {
    // HandleAddDevice gives its sub-code unsigned, so it goes through a local of that type before
    // the cast.
    uint32_t sub = 0;
    iErrorCode = pContext->HandleAddDevice(&sub, &newId, record, listType, localAddValue, text);
    subCode = (int32_t)sub;
  } else {
    iErrorCode = pContext->HandleAddDeviceToCloud(&subCode, &newId, &bindAttempted, record, cloudAddValue, text,
                                                  trackEventId);
  }
  iSubCode = subCode;
  // A direct-list add the list refuses, and a device without an identity,
  // keep the failure text the add gave.
  const bool refusedDirect = iErrorCode == IPCAPPCONTEXT::kAddMultiSensorDirect ||
                             iErrorCode == IPCAPPCONTEXT::kAddSubTypeDirect ||
                             iErrorCode == IPCAPPCONTEXT::kAddNoIdentity;
  // Runs before the adjustments below, so the message is chosen from the code the add returned.
  // The timeout text differs between a local and a cloud add.
  if (pContext != nullptr && !refusedDirect)
    pContext->SetResultMessage(text, iErrorCode, iSubCode, kSuccessText, kFailureText,
                               listType != 0 ? kTimeoutText : kCloudTimeoutText, 0);
  // Has to follow SetResultMessage, which would otherwise replace this text.
  if (iErrorCode == IPC_ERR_VERSION_LOW) TooOldText(text, addRequest.kindCode == kKindRecorder ? kKindRecorder : 0);
  // A cloud add that timed out or lost the network before any bind was tried becomes
  // IPC_ERR_NOT_BOUND. The text is already set and still speaks of the original error.
  if (listType == 0 && bindAttempted == 0 && (iErrorCode == IPC_ERR_TIMEOUT || iErrorCode == IPC_ERR_NETWORK))
    iErrorCode = IPC_ERR_NOT_BOUND;

  char model[kModelBytes] = {};
  // The record's model is the fallback for the statistics; the listed device's own replaces it
  // below if that can be read.
  if (record != nullptr) UtilCopyText(model, sizeof(model), record->GetDevModel());
  if (iErrorCode == IPC_OK && newId >= 0) {
    const IPCDeviceId added{newId, listType, -1};
    IPCDEVICE* listed = nullptr;
    if (pContext->HoldListedDevice(&added, &listed) == IPC_OK && listed != nullptr) {
      char cloudId[kCloudIdBytes] = {};
      int32_t readsApStatus = 0;
      IPCDeviceListContext* list = pContext->GetDeviceListContext();
      // The fields are copied under the lock and the requests sent after it is released. If
      // locking fails, the empty id and the zero flag skip both requests.
      if (list->Lock() == 0) {
        UtilCopyText(cloudId, sizeof(cloudId), listed->GetCloudDeviceID());
        UtilCopyText(model, sizeof(model), listed->GetDevModel());
        readsApStatus = listed->GetOwnModuleSpec()->wireless_hotspot;
        list->Unlock();
      }
      if (listType == 0 && cloudId[0] != '\0') {
        uint32_t refreshId = 0;
        const char* ids[] = {cloudId};
        pContext->CloudReqUpdateAuthorityData(&refreshId, ids, 1);
      }
      if (listType == IPC_LIST_DIRECT && readsApStatus != 0) {
        int32_t status = 0;
        pContext->DoGetApPwdStatus(&status, listed, added);
      }
      // Gives back the hold that HoldListedDevice took; the listed device must not be used after
      // this.
      IPCDEVICE::Release(listed);
    }
  }
  // Posted for a failed add as well.
  if (pContext != nullptr) pContext->PostBroadcast(kListChangedBroadcast, 0, 0, 1);
  if (iSubCode == QZWCOMM_UNAUTHORIZED_VALUE && record != nullptr && record->GetComm() != nullptr) {
    int code = 0, left = 0, most = 0;
    // The extra text is the number of login attempts left: 3 left gives "3". It stays empty for
    // other errors or when the device has no such information.
    if (record->GetComm()->GetLoginFailInfo(&code, &left, &most) == 0) snprintf(attempts, sizeof(attempts), "%d", left);
  }
  if (pContext != nullptr && trackEventId != 0) {
    QZDataOptionMap options;
    options[kModelParameter] = model;
    pContext->EndTrackEvent(trackEventId, StatCode(iErrorCode, iSubCode), &options);
  }
  // The id is reported only on success, even if a failed add had already filled newId.
  PostResult(text, kResultTypeAdd, -1, iErrorCode == IPC_OK ? newId : -1, attempts);
  IPCDEVICE::Release(record);
  // The task itself has run, whatever became of the add; the outcome travels in the posted result.
  return IPC_OK;
}

// ---- by QR code ----

IPCAPPADDDEVICEBYQRCODETASK::IPCAPPADDDEVICEBYQRCODETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCBaseHandlerTask(outRequestId, context) {
  memset(&addRequest, 0, sizeof(addRequest));
}

IPCAPPADDDEVICEBYQRCODETASK::~IPCAPPADDDEVICEBYQRCODETASK() {
  explicit_bzero(addRequest.password, sizeof(addRequest.password));
}

// Returns the id of the first cloud-listed device that matches the code, or -1. It uses pContext
// unchecked, which holds because Run calls it only after a successful add, and that needs a
// context.
int64_t IPCAPPADDDEVICEBYQRCODETASK::FindByQRCode(const char* qrCode) {
  IPCDeviceListContext* list = pContext->GetDeviceListContext();
  if (list == nullptr || qrCode[0] == '\0') return -1;
  // An onboarding code is compared by the id it carries: the cloud may list
  // the device under another code of the same id.
  bool onboard = IPCUtils::CheckOnboardCode(qrCode) == 0;
  char wanted[IPC_ONBOARD_ID_BYTES] = {};
  // The wanted id is worked out once, before the lock; a code that yields no id cannot match, so
  // the list is not searched.
  if (onboard && pContext->OnboardCodeToId(wanted, qrCode) != 0) return -1;
  int64_t found = -1;
  if (list->Lock() != 0) return -1;
  IPCDEVICELIST* devices = list->GetDeviceList();
  for (int32_t i = 0; devices != nullptr && i < devices->Count(); ++i) {
    IPCDEVICE* d = devices->Get(i);
    // The device was added to the cloud, so an entry found only in another list is passed over
    // even if its code is the same.
    if (d == nullptr || d->IsInList(IPC_LIST_CLOUD) == 0) continue;
    bool same = false;
    if (onboard) {
      char id[IPC_ONBOARD_ID_BYTES] = {};
      // A listed code that cannot be turned into an id is no match. Two different codes that both
      // carry the same id are one.
      same = pContext->OnboardCodeToId(id, d->GetQRCode()) == 0 && strcmp(id, wanted) == 0;
    } else {
      same = strcmp(d->GetQRCode(), qrCode) == 0;
    }
    if (same) {
      found = d->GetDeviceID();
      break;
    }
  }
  list->Unlock();
  return found < 0 ? -1 : found;
}

int32_t IPCAPPADDDEVICEBYQRCODETASK::Run() {
  char text[ENGINE_TEXT_BYTES] = {};
  int32_t subCode = 0;
  // The code names no device id yet, so the record is bound with -1 in the cloud list.
  IPCDEVICE* record = NewRecord(pContext, &addRequest, IPCDeviceId{-1, IPC_LIST_CLOUD, -1});
  iErrorCode = record != nullptr ? pContext->AddDeviceToCloudByQRCode(&subCode, record, bindValue, trackEventId)
                                 : IPC_ERR;
  iSubCode = subCode;
  if (pContext != nullptr)
    pContext->SetResultMessage(text, iErrorCode, iSubCode, IPCAPPADDDEVICETASK::kSuccessText,
                               IPCAPPADDDEVICETASK::kFailureText, IPCAPPADDDEVICETASK::kTimeoutText, 0);
  if (iErrorCode == IPC_ERR_VERSION_LOW) TooOldText(text, addRequest.kindCode == kKindRecorder ? kKindRecorder : 0);
  int64_t found = -1;
  char model[kModelBytes] = {};
  if (record != nullptr) UtilCopyText(model, sizeof(model), record->GetDevModel());
  // The add hands back no device id, so the new device is looked up in the list by its code.
  if (iErrorCode == IPC_OK) found = FindByQRCode(addRequest.qrCode);
  if (pContext != nullptr) pContext->PostBroadcast(kListChangedBroadcast, 0, 0, 1);
  if (pContext != nullptr && trackEventId != 0) {
    QZDataOptionMap options;
    options[kModelParameter] = model;
    pContext->EndTrackEvent(trackEventId, StatCode(iErrorCode, iSubCode), &options);
  }
  // A successful add may still post -1 when no listed device matches the code.
  PostResult(text, kResultTypeQRCode, -1, found, nullptr);
  IPCDEVICE::Release(record);
  return IPC_OK;
}
