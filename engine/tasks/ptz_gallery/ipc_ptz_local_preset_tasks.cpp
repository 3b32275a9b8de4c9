// The presets the engine keeps itself for a channel: the device model's
// list, its order in dev.db and one picture file a preset. Nothing is sent
// to the device.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_rules.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_tasks.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Refills, changes or thins out a channel's preset list in memory, with the order stored through
// the sql context as its lasting copy. Each Run() finds the device first, then works on the list
// while a LocalListLock is held; the tasks that set and remove write the order back after the
// change, the one that gets only reads it. The lock object lives in an inner block, so the lock is
// released before Report() posts the result. Failures are gathered in iErrorCode on the way.
class LocalListLock {
 public:
  explicit LocalListLock(IPCAPPCONTEXT* context)
      : list_(context != nullptr ? context->GetDeviceListContext() : nullptr) {
    // A failed Lock() clears the pointer, so Held() turns false and the destructor does not
    // release a lock that was never taken.
    if (list_ != nullptr && list_->Lock() != 0) list_ = nullptr;
  }
  ~LocalListLock() {
    if (list_ != nullptr) list_->Unlock();
  }
  bool Held() const { return list_ != nullptr; }
  // A copy would release the same lock a second time when it is destroyed.
  LocalListLock(const LocalListLock&) = delete;
  LocalListLock& operator=(const LocalListLock&) = delete;

 private:
  IPCDeviceListContext* list_;
};

// Takes no error code as an argument, so Run() must have settled iErrorCode and iSubCode before
// calling it.
int32_t Report(IPCThreadTask* task, const PtzResultTexts& t) {
  return task->PostResultFormatted(t.success, t.failure, t.timeout, -1, -1, -1, nullptr);
}

}  // namespace

IPCAPPLOCALGETPRESETTASK::IPCAPPLOCALGETPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const DeviceRef& ref, int32_t channelIndex)
    : IPCBaseDeviceTask(outRequestId, context, ref), channelIndex(channelIndex) {}

int32_t IPCAPPLOCALGETPRESETTASK::Run() {
  iErrorCode = FindDevice();
  if (iErrorCode == IPC_OK) {
    LocalListLock lock(pContext);
    QZArrayList<IPCPRESET_s>* list = device->GetPresetList(channelIndex);
    if (!lock.Held() || list == nullptr) {
      iErrorCode = IPC_ERR;
    } else {
      // The old entries go first, as the load fills this same list; a load that fails therefore
      // does not bring them back.
      list->Clear();
      if (pContext->GetSqlContext()->LoadPresetOrder(list, device->GetDeviceID(), channelIndex) < 0)
        iErrorCode = IPC_ERR;
    }
  }
  return Report(this, ptztext::kCall);
}

IPCAPPLOCALSETPRESETTASK::IPCAPPLOCALSETPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const DeviceRef& ref, int32_t channelIndex, int32_t presetId,
                                                   const char* name, const char* picture, int32_t displayMode,
                                                   const uint8_t* params, int32_t paramsSize)
    : IPCBaseDeviceTask(outRequestId, context, ref),
      channelIndex(channelIndex),
      presetId(presetId),
      displayMode(displayMode),
      paramsSize(0) {
  UtilCopyText(this->name, sizeof(this->name), name != nullptr ? name : "");
  UtilCopyText(this->picture, sizeof(this->picture), picture != nullptr ? picture : "");
  memset(this->params, 0, sizeof(this->params));
  // A longer block is cut to IPC_PRESET_PARAMS_SIZE and a shorter one leaves zeros behind it; null
  // or a size of 0 or less keeps paramsSize at 0.
  if (params != nullptr && paramsSize > 0) {
    this->paramsSize = paramsSize < IPC_PRESET_PARAMS_SIZE ? paramsSize : IPC_PRESET_PARAMS_SIZE;
    memcpy(this->params, params, (size_t)this->paramsSize);
  }
}

// A preset found by id only gets the new name; otherwise a new one is appended with the display
// settings and the picture.
int32_t IPCAPPLOCALSETPRESETTASK::Run() {
  bool modify = false;
  iErrorCode = FindDevice();
  if (iErrorCode == IPC_OK && !ptzpicture::Acceptable(pContext, picture)) {
    picture[0] = '\0';  // not ours: never moved nor removed
    iErrorCode = IPC_ERR;
  }
  if (iErrorCode == IPC_OK) {
    LocalListLock lock(pContext);
    QZArrayList<IPCPRESET_s>* list = lock.Held() ? device->GetPresetList(channelIndex) : nullptr;
    IPCPRESET_s* found = nullptr;
    for (int32_t i = 0; list != nullptr && i < list->Count(); ++i) {
      if (list->Get(i) != nullptr && list->Get(i)->id == presetId) found = list->Get(i);
    }
    // An unknown presetId is not taken over: asked for 9 with no entry 9 in the list, the task
    // adds a preset under the lowest free id instead.
    int32_t id = found == nullptr ? PtzLowestFreeLocalPresetId(list) : presetId;
    if (list == nullptr) {
      iErrorCode = IPC_ERR;
    } else if (found != nullptr) {
      modify = true;
      UtilCopyText(found->name, sizeof(found->name), name);
    } else if (id < 0) {
      iErrorCode = IPC_ERR_SERVER;
      iSubCode = IPC_PRESET_LIST_FULL;
    } else {
      IPCPRESET_s p;
      memset(&p, 0, sizeof(p));
      p.id = id;
      // The count before the append puts the new preset last: with three entries it gets order 3.
      p.order = list->Count();
      p.displayMode = displayMode;
      p.displayParamsSize = paramsSize;
      memcpy(p.displayParams, params, sizeof(p.displayParams));
      UtilCopyText(p.name, sizeof(p.name), name);
      ptzpicture::MoveToPreset(pContext, picture, device->GetDeviceID(), channelIndex, id);
      // The file now belongs to the preset, so the path is emptied to keep the Discard() below
      // from reaching it if a later step fails.
      picture[0] = '\0';
      if (list->AppendCopy(p) != 0) iErrorCode = IPC_ERR;
    }
    if (iErrorCode == IPC_OK &&
        pContext->GetSqlContext()->SavePresetOrder(list, device->GetDeviceID(), channelIndex) < 0)
      iErrorCode = IPC_ERR;
  }
  if (iErrorCode != IPC_OK) ptzpicture::Discard(pContext, picture);
  return Report(this, modify || presetId > 0 ? ptztext::kModifyPreset : ptztext::kAddPreset);
}

IPCAPPLOCALREMOVEPRESETTASK::IPCAPPLOCALREMOVEPRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref, int32_t channelIndex,
                                                         const int32_t* ids, int32_t count)
    : IPCBaseDeviceTask(outRequestId, context, ref), channelIndex(channelIndex), count(0) {
  memset(this->ids, 0, sizeof(this->ids));
  if (ids != nullptr && count > 0) {
    this->count = count < QZW_PRESET_REMOVE_MAX ? count : QZW_PRESET_REMOVE_MAX;
    memcpy(this->ids, ids, sizeof(int32_t) * (size_t)this->count);
  }
}

int32_t IPCAPPLOCALREMOVEPRESETTASK::Run() {
  iErrorCode = FindDevice();
  if (iErrorCode == IPC_OK) {
    LocalListLock lock(pContext);
    QZArrayList<IPCPRESET_s>* list = lock.Held() ? device->GetPresetList(channelIndex) : nullptr;
    if (list == nullptr) {
      iErrorCode = IPC_ERR;
    } else {
      // As large as ids can be, since the constructor cuts count to the same limit.
      int32_t removed[QZW_PRESET_REMOVE_MAX];
      int32_t n = PtzRemovePresets(list, ids, count, removed);
      // Goes by the ids PtzRemovePresets reports as removed, not by those asked for.
      for (int32_t i = 0; i < n; ++i) pContext->DeletePresetPicture(device->GetDeviceID(), channelIndex, removed[i]);
      if (pContext->GetSqlContext()->SavePresetOrder(list, device->GetDeviceID(), channelIndex) < 0)
        iErrorCode = IPC_ERR;
    }
  }
  return Report(this, ptztext::kDeletePreset);
}
