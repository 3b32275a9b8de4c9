// The preset tasks of a device channel.
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_tasks.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_rules.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Reads, sets and calls the presets of a device channel. Each task's Send queues its request
// through SendOn; the read and set tasks then use the answer in OnResponse to bring the engine's
// preset list up to date. Setting a preset may read the list before an add, to choose a free
// number, and reads it again afterwards. The ptzpicture functions check a caller's temporary
// picture before it is moved to the preset's file or deleted, and the set task discards it on
// failure.
IPCPRESET_s NewPreset(int32_t id, int32_t order, const char* name) {
  IPCPRESET_s p;
  memset(&p, 0, sizeof(p));
  p.id = id;
  p.order = order;
  p.displayMode = -1;
  UtilCopyText(p.name, sizeof(p.name), name);
  return p;
}

// The result points at the list's own item, so it is to be used only while the device-list lock is
// held.
IPCPRESET_s* FindPreset(QZArrayList<IPCPRESET_s>* list, int32_t id) {
  for (int32_t i = 0; list != nullptr && i < list->Count(); ++i) {
    IPCPRESET_s* p = list->Get(i);
    if (p != nullptr && p->id == id) return p;
  }
  return nullptr;
}

}  // namespace

namespace ptzpicture {

bool Acceptable(IPCAPPCONTEXT* context, const char* picture) {
  if (picture == nullptr || picture[0] == '\0') return true;
  // Without a context the folder cannot be checked, so a named picture is then refused.
  if (context != nullptr && context->IsOwnTemporaryPicture(picture)) return true;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: preset picture outside the cache folder refused\n");
  return false;
}

int32_t MoveToPreset(IPCAPPCONTEXT* context, const char* picture, int64_t deviceId, int32_t channel,
                     int32_t presetId) {
  if (picture == nullptr || picture[0] == '\0') return 0;
  char folder[IPC_CONTEXT_PATH_BYTES];
  char path[IPC_PRESET_PICTURE_PATH_SIZE];
  // Acceptable comes first because it also refuses a null context, which the calls after it would
  // dereference.
  if (!Acceptable(context, picture) || context->GetPresetFolder(folder, sizeof(folder)) != 0 ||
      context->GetPresetPicturePath(path, sizeof(path), deviceId, channel, presetId) != 0)
    return -1;
  // The result is ignored: the call fails when the folder already exists, and a folder that is
  // really absent makes the rename below fail.
  mkdir(folder, 0700);
  // rename replaces a file already at the preset's path, and it fails if the two folders are on
  // different file systems.
  if (rename(picture, path) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: preset picture not moved\n");
    return -1;
  }
  return 0;
}

void Discard(IPCAPPCONTEXT* context, const char* picture) {
  // The empty test is needed besides Acceptable, which answers true for no picture.
  if (picture == nullptr || picture[0] == '\0' || !Acceptable(context, picture)) return;
  unlink(picture);
}

}  // namespace ptzpicture

IPCAPPDEVGETPRESETTASK::IPCAPPDEVGETPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                               int32_t channelIndex)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kGetPreset, PTZ_EXTRA_COMM_ID) {}

int32_t IPCAPPDEVGETPRESETTASK::Send() {
  return SendOn(PTZ_ROUTE_FORCED,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetAllPresets(q, r); });
}

int32_t IPCAPPDEVGETPRESETTASK::OnResponse() {
  if (iErrorCode != 0) return 0;
  // The outcome of reading the reply goes into iSubCode alone; iErrorCode keeps saying that the
  // request itself succeeded.
  iSubCode = pContext->PeekPresets(nullptr, device, channelIndex, iCommRequestId, sentRoute);
  return 0;
}

IPCAPPDEVSETPRESETTASK::IPCAPPDEVSETPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                               int32_t channelIndex, int32_t presetId, int32_t savePtz,
                                               int32_t modify, const char* name, const char* picture)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex,
                       modify != 0 ? ptztext::kModifyPreset : ptztext::kAddPreset),
      presetId(presetId),
      savePtz(savePtz),
      modify(modify) {
  UtilCopyText(this->name, sizeof(this->name), name != nullptr ? name : "");
  UtilCopyText(this->picture, sizeof(this->picture), picture != nullptr ? picture : "");
}

// Sends a get of its own and waits for it, so the caller must not hold the device-list lock. The
// comm id stays local, leaving iCommRequestId to the set request, but sentRoute becomes the route
// of this get.
int32_t IPCAPPDEVSETPRESETTASK::ReadDevicePresets() {
  int32_t commId = SendOn(PTZ_ROUTE_FORCED, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->GetAllPresets(q, r);
  });
  if (commId < 1) return IPC_ERR;
  QZMESSAGE m;
  QZMessageClear(&m);
  // SendOn has released the lock by now, so the list is not blocked for the up to 15 seconds of
  // waiting.
  int32_t r = IPCUtils::WaitForTaskResult(nullptr, (uint32_t)commId, kPresetListWaitMs, &m, pContext->GetCommOutQueue(1));
  if (r != IPC_OK) return r;
  return pContext->PeekPresets(nullptr, device, channelIndex, commId, sentRoute);
}

int32_t IPCAPPDEVSETPRESETTASK::Send() {
  if (!ptzpicture::Acceptable(pContext, picture)) {
    picture[0] = '\0';  // not ours: never moved nor removed
    return IPC_ERR;
  }
  // A new preset goes with a number of its own: the lowest the device's
  // list leaves free, read first so that no preset of the device is
  // overwritten. Without that list the device numbers it itself.
  if (modify == 0 && presetId <= 0 && ReadDevicePresets() == IPC_OK) {
    if (!LockList()) return IPC_ERR;
    // The list is looked up again under a fresh lock, as ReadDevicePresets returns without one.
    // With 1 and 2 in use the new preset becomes 3.
    presetId = PtzLowestFreePresetId(device->GetPresetList(channelIndex), IPC_DEVICE_PRESET_MAX);
    UnlockList();
    if (presetId <= 0) {
      iSubCode = IPC_PRESET_LIST_FULL;
      return IPC_ERR;
    }
  }
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // An empty name is passed as null instead of as an empty text.
    return ipc->SetPreset(presetId, name[0] != '\0' ? name : nullptr, savePtz, q, r);
  });
}

int32_t IPCAPPDEVSETPRESETTASK::OnResponse() {
  if (iErrorCode != 0) return 0;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  // The device's answer may name the preset; one that only says yes took
  // the number and name that were sent.
  int32_t id = presetId;
  char setName[QZW_PTZ_NAME_SIZE];
  UtilCopyText(setName, sizeof(setName), name);
  // id and setName go in holding the values sent, and the reply may overwrite them.
  int32_t r = ipc != nullptr ? ipc->OnSetPreset(iCommRequestId, &id, setName, sizeof(setName)) : IPC_ERR;
  // An id that is still not positive, as when -1 was sent and the reply named none, fails the
  // task, since no list entry could be made from it.
  if (ipc == nullptr || id <= 0) {
    iSubCode = r;
    iErrorCode = IPC_ERR;
    return 0;
  }
  if (!LockList()) return 0;
  QZArrayList<IPCPRESET_s>* list = device->GetPresetList(channelIndex);
  IPCPRESET_s* found = FindPreset(list, id);
  if (found != nullptr) {
    // A preset already listed only gets its new name; its place and order stay.
    UtilCopyText(found->name, sizeof(found->name), setName);
  } else if (list != nullptr) {
    IPCPRESET_s* p = new IPCPRESET_s(NewPreset(id, list->Count(), setName));
    ptzpicture::MoveToPreset(pContext, picture, device->GetDeviceID(), channelIndex, id);
    // Cleared so that a later Discard finds nothing to remove.
    picture[0] = '\0';
    // With ids 1, 2 and 5 listed, a new 3 goes to position 2 where the list is kept by id;
    // otherwise it goes to the end.
    int32_t at = device->IsSupportPTZPrivate(1, channelIndex) != 0 ? PtzPresetInsertPosition(list, id) : list->Count();
    // The list owns p once it is inserted; after a failed insert it is still this method's to
    // delete.
    if (list->InsertAt(at, p) != 0) delete p;
    // An insert in the middle shifts the items behind it, so order is set anew before it is saved
    // below.
    for (int32_t i = 0; i < list->Count(); ++i) list->Get(i)->order = i;
  }
  if (list != nullptr) pContext->GetSqlContext()->SavePresetOrder(list, device->GetDeviceID(), channelIndex);
  UnlockList();
  // The device's list once more, the new preset in it as the device keeps
  // it. The preset is made whatever this read gives.
  if (modify == 0 && ReadDevicePresets() != IPC_OK)
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandler:: presets not read again after the add\n");
  return 0;
}

int32_t IPCAPPDEVSETPRESETTASK::ReportResult() {
  // This also covers a failure that OnResponse found in the reply, and it must precede the base's
  // report to keep the result the last step.
  if (iErrorCode != 0) ptzpicture::Discard(pContext, picture);
  return IPCPtzRemoteTask::ReportResult();
}

IPCAPPDEVGOTOPRESETTASK::IPCAPPDEVGOTOPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                 int32_t channelIndex, int32_t presetId)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kCall), presetId(presetId) {}

int32_t IPCAPPDEVGOTOPRESETTASK::Send() {
  // The reply is not read for anything further: OnResponse stays the base's, which returns 0.
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->GotoPreset(presetId, -1.0f, -1.0f, -1.0f, q, r);
  });
}
