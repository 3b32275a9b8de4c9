// The context's request functions of the PTZ family: each checks its
// arguments against their bounds, makes its task and posts it. Handler
// tasks find their device again when they run; the executor tasks take the
// record held here. Nothing a task keeps points into the caller's memory.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <utility>
#include <vector>

#include "engine/device/ipc_device.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_load_tasks.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_move_tasks.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_plan_tasks.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_tasks.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_tour_tasks.h"

namespace {

// Passed as the second argument of PostTask: PostHandler gives 0 and PostExecutor gives 1, so the
// helper a request goes through decides where its task runs.
const int32_t kToHandler = 0;
const int32_t kToExecutor = 1;

// A null text passes, so a caller may leave the text out. The strict comparison keeps one byte for
// the terminator: with a room of 32, 31 characters fit and 32 are refused.
bool TextFits(const char* text, size_t room) { return text == nullptr || strlen(text) < room; }

// Reads through id without testing it, so it belongs inside a make callback, which PostHandler
// runs after its null check. The channel is a separate argument because some requests name their
// own and others take id->iChannel.
DeviceRef RefOf(const IPCDeviceId* id, int32_t channel) { return DeviceRef{id->llDeviceId, id->iListType, channel}; }

// IPC_OK when id names a listed device.
int32_t PtzRequestsListed(IPCAPPCONTEXT* context, const IPCDeviceId* id) {
  // A null id gets its own code, so callers can tell a bad argument from a device that is not
  // listed.
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  // The hold serves purely as a lookup: its reference goes back on the next line, before the
  // result is examined, so success and failure share one release.
  int32_t r = context->HoldListedDevice(id, &device);
  IPCDEVICE::Release(device);
  return r == IPC_OK ? IPC_OK : IPC_ERR_NO_DEVICE;
}

// Posts a handler task made by make() once the device is found.
template <typename Make>
int32_t PostHandler(IPCAPPCONTEXT* context, const IPCDeviceId* id, Make make) {
  // Has to come before make(): the callbacks dereference id, and a refused request must not leave
  // behind a task that nobody posts.
  int32_t r = PtzRequestsListed(context, id);
  if (r != IPC_OK) return r;
  // make() runs during this call, which is what lets the request functions capture their
  // parameters by reference. The new task goes straight to PostTask and is not touched here again.
  return context->PostTask(make(), kToHandler);
}

// A movement task: no re-login.
template <typename Make>
int32_t PostMove(IPCAPPCONTEXT* context, const IPCDeviceId* id, Make make) {
  // The extra lambda puts the setting between construction and posting. Once posted, the task may
  // already be running, so changing the setting after PostTask could come too late.
  return PostHandler(context, id, [&] {
    // Whatever make returns has to convert to IPCPtzRemoteTask, the type through which
    // SetReloginEnabled is called.
    IPCPtzRemoteTask* task = make();
    task->SetReloginEnabled(0);
    return task;
  });
}

// Posts an executor task made by make(device) with the record held here.
template <typename Make>
int32_t PostExecutor(IPCAPPCONTEXT* context, const IPCDeviceId* id, Make make) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  // An IPC_OK that comes with a null record counts as no device, because make receives the pointer
  // as it is.
  if (context->HoldListedDevice(id, &device) != IPC_OK || device == nullptr) return IPC_ERR_NO_DEVICE;
  // The task is built while the reference taken above is still held. Releasing first could let the
  // record go before the task has taken its own reference.
  IPCThreadTask* task = make(device);
  IPCDEVICE::Release(device);  // the task holds its own reference
  return context->PostTask(task, kToExecutor);
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqGetPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t local) {
  // The return type is spelled out because the two branches return pointers to different classes,
  // from which a lambda cannot deduce one common type.
  return PostHandler(this, id, [&]() -> IPCThreadTask* {
    if (local != 0) return new IPCAPPLOCALGETPRESETTASK(outId, this, RefOf(id, channel), channel);
    return new IPCAPPDEVGETPRESETTASK(outId, this, RefOf(id, channel), channel);
  });
}

int32_t IPCAPPCONTEXT::DevReqAddPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel, const char* name,
                                       const char* picture, int32_t displayMode, const uint8_t* data,
                                       int32_t dataSize, int32_t local) {
  // Sizes are checked before the device is looked up, so a bad argument is reported even for an
  // unknown device. A dataSize of 0 may come with null data; a dataSize of 4 with null data is
  // refused, and so is anything above IPC_PRESET_PARAMS_SIZE.
  if (!TextFits(name, QZW_PTZ_NAME_SIZE) || !TextFits(picture, IPC_PRESET_TEMP_PATH_SIZE) || dataSize < 0 ||
      dataSize > IPC_PRESET_PARAMS_SIZE || (dataSize > 0 && data == nullptr))
    return IPC_ERR_ARGUMENT;
  return PostHandler(this, id, [&]() -> IPCThreadTask* {
    // The -1 stands where DevReqModifyPreset passes a preset id, since a new preset has none yet.
    // Both branches do this, but displayMode and data reach the local task alone; the device task
    // has no place for them.
    if (local != 0)
      return new IPCAPPLOCALSETPRESETTASK(outId, this, RefOf(id, channel), channel, -1, name, picture, displayMode,
                                          data, dataSize);
    // The pair 1, 0 sits where DevReqModifyPreset passes savePosition, 1, so adding a preset on
    // the device always asks for the position to be stored.
    return new IPCAPPDEVSETPRESETTASK(outId, this, RefOf(id, channel), channel, -1, 1, 0, name, picture);
  });
}

int32_t IPCAPPCONTEXT::DevReqModifyPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t presetId,
                                          const char* name, int32_t savePosition, int32_t local) {
  // The name is the one argument bounded here, and null is accepted for it; presetId goes on to
  // the task as given.
  if (!TextFits(name, QZW_PTZ_NAME_SIZE)) return IPC_ERR_ARGUMENT;
  return PostHandler(this, id, [&]() -> IPCThreadTask* {
    // A local change carries the name alone: null picture, display mode -1 and no data fill the
    // places that DevReqAddPreset uses. savePosition has no effect on this branch.
    if (local != 0)
      return new IPCAPPLOCALSETPRESETTASK(outId, this, RefOf(id, channel), channel, presetId, name, nullptr, -1,
                                          nullptr, 0);
    return new IPCAPPDEVSETPRESETTASK(outId, this, RefOf(id, channel), channel, presetId, savePosition, 1, name,
                                      nullptr);
  });
}

int32_t IPCAPPCONTEXT::DevReqGotoPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t presetId) {
  // Nothing but the device is checked here; presetId reaches the task unchanged.
  return PostHandler(this, id,
                     [&] { return new IPCAPPDEVGOTOPRESETTASK(outId, this, RefOf(id, channel), channel, presetId); });
}

int32_t IPCAPPCONTEXT::DevReqClearPreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostExecutor(this, id, [&](IPCDEVICE* device) {
    // Shares its task class with DevReqRemovePreset. The 1 asks for all presets, so the list is
    // null with a count of 0. The list type is passed separately because an executor task gets a
    // record and no DeviceRef.
    return new IPCAPPDEVICEREMOVEPRESETTASK(outId, this, device, id->iListType, channel, 1, nullptr, 0);
  });
}

int32_t IPCAPPCONTEXT::DevReqRemovePreset(uint32_t* outId, const IPCDeviceId* id, int32_t channel,
                                          const int32_t* presetIds, int32_t count, int32_t local) {
  // A count of 0 is accepted, with or without a list, and QZW_PRESET_REMOVE_MAX itself is still
  // allowed. The tour removal is stricter and wants at least one number.
  if (count < 0 || count > QZW_PRESET_REMOVE_MAX || (count > 0 && presetIds == nullptr)) return IPC_ERR_ARGUMENT;
  // The two kinds run in different places: local presets are removed by a handler task, presets on
  // the device by an executor task.
  if (local != 0)
    return PostHandler(this, id, [&] {
      return new IPCAPPLOCALREMOVEPRESETTASK(outId, this, RefOf(id, channel), channel, presetIds, count);
    });
  return PostExecutor(this, id, [&](IPCDEVICE* device) {
    // The 0 marks a removal by list. With 1 the same task would clear the whole channel, as
    // DevReqClearPreset does.
    return new IPCAPPDEVICEREMOVEPRESETTASK(outId, this, device, id->iListType, channel, 0, presetIds, count);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostHandler(this, id, [&] { return new IPCAPPDEVGETTOURTASK(outId, this, RefOf(id, channel), channel); });
}

int32_t IPCAPPCONTEXT::DevReqGetTourInfo(uint32_t* outId, const IPCDeviceId* id) {
  // No channel parameter exists here, so the reference takes the one inside id. The scan tour and
  // tour-info setters do the same.
  return PostHandler(this, id, [&] { return new IPCAPPDEVGETTOURINFOTASK(outId, this, RefOf(id, id->iChannel)); });
}

int32_t IPCAPPCONTEXT::DevReqGetScanTour(uint32_t* outId, const IPCDeviceId* id) {
  return PostHandler(this, id, [&] { return new IPCAPPDEVGETSCANTOURTASK(outId, this, RefOf(id, id->iChannel)); });
}

int32_t IPCAPPCONTEXT::DevReqGetSpecificTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel,
                                             const int32_t* tourNumbers, int32_t count) {
  // At least one number is required: an empty list is refused and does not mean all tours.
  // DevReqGetTour is the request without a list.
  if (tourNumbers == nullptr || count < 1 || count > QZW_TOUR_MAX) return IPC_ERR_ARGUMENT;
  return PostHandler(this, id, [&] {
    return new IPCAPPDEVGETSPECIFICTOURTASK(outId, this, RefOf(id, channel), channel, tourNumbers, count);
  });
}

int32_t IPCAPPCONTEXT::DevReqAddTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t tourNumber,
                                     const char* name) {
  // Tour numbers start at 1: 0 is refused and QZW_TOUR_MAX is the last one accepted. A null name
  // passes.
  if (!TextFits(name, QZW_PTZ_NAME_SIZE) || tourNumber < 1 || tourNumber > QZW_TOUR_MAX) return IPC_ERR_ARGUMENT;
  return PostHandler(this, id, [&] {
    return new IPCAPPDEVADDTOURTASK(outId, this, RefOf(id, channel), channel, tourNumber, name);
  });
}

int32_t IPCAPPCONTEXT::DevReqModifyTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel,
                                        const TourDetailInfo* tour) {
  // spotCount comes from the caller and describes how many spots of the tour are in use, so it
  // must lie within 0 to QZW_TOUR_SPOTS before the record is handed on. A tour without spots is
  // accepted.
  if (tour == nullptr || tour->spotCount < 0 || tour->spotCount > QZW_TOUR_SPOTS) return IPC_ERR_ARGUMENT;
  return PostHandler(this, id,
                     [&] { return new IPCAPPDEVMODIFYTOURTASK(outId, this, RefOf(id, channel), channel, *tour); });
}

int32_t IPCAPPCONTEXT::DevReqClearTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostExecutor(this, id, [&](IPCDEVICE* device) {
    // The 1 asks for every tour of the channel, so no numbers follow; DevReqRemoveTour builds the
    // same task with 0 and a list.
    return new IPCAPPDEVICEREMOVETOURTASK(outId, this, device, id->iListType, channel, 1, nullptr, 0);
  });
}

int32_t IPCAPPCONTEXT::DevReqRemoveTour(uint32_t* outId, const IPCDeviceId* id, int32_t channel,
                                        const int32_t* tourNumbers, int32_t count) {
  // Requires one to QZW_TOUR_MAX numbers. The count is bounded, the numbers themselves are not
  // examined here.
  if (tourNumbers == nullptr || count < 1 || count > QZW_TOUR_MAX) return IPC_ERR_ARGUMENT;
  return PostExecutor(this, id, [&](IPCDEVICE* device) {
    return new IPCAPPDEVICEREMOVETOURTASK(outId, this, device, id->iListType, channel, 0, tourNumbers, count);
  });
}

int32_t IPCAPPCONTEXT::DevReqDoTourOperation(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t tourId,
                                             int32_t action) {
  // Both tourId and action are forwarded as given; the device lookup is the one check made at this
  // point.
  return PostHandler(this, id, [&] {
    return new IPCAPPDEVDOTOUROPERATIONTASK(outId, this, RefOf(id, channel), channel, tourId, action);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetTourInfo(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t tourType) {
  return PostHandler(this, id, [&] {
    return new IPCAPPDEVSETTOURINFOTASK(outId, this, RefOf(id, id->iChannel), enabled, tourType);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetScanTour(uint32_t* outId, const IPCDeviceId* id, const ScanTourInfo* scan) {
  // Tested here because the callback dereferences scan to pass the record itself and not a pointer
  // to it.
  if (scan == nullptr) return IPC_ERR_ARGUMENT;
  return PostHandler(this, id,
                     [&] { return new IPCAPPDEVSETSCANTOURTASK(outId, this, RefOf(id, id->iChannel), *scan); });
}

int32_t IPCAPPCONTEXT::DevReqLoadTourInfos(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostExecutor(this, id, [&](IPCDEVICE* device) {
    return new IPCAPPDEVICELOADTOURINFOSTASK(outId, this, device, id->iListType, channel);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetPTZCapability(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostExecutor(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDeviceGetPTZCapabilityTask(outId, this, device, id->iListType, channel);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetMotorCapability(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  // Here the channel travels inside the reference alone, while the status request below also
  // passes it as an argument of its own.
  return PostHandler(this, id,
                     [&] { return new IPCAPPGETDEVMOTORCAPABILITYTASK(outId, this, RefOf(id, channel)); });
}

int32_t IPCAPPCONTEXT::DevReqGetMotorStatus(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostHandler(this, id,
                     [&] { return new IPCAPPGETDEVMOTORSTATUSTASK(outId, this, RefOf(id, channel), channel); });
}

int32_t IPCAPPCONTEXT::DevReqMotorMoveBy(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t x,
                                         int32_t y) {
  return PostMove(this, id,
                  [&] { return new IPCAPPDEVMOTORMOVEBYTASK(outId, this, RefOf(id, channel), channel, x, y); });
}

int32_t IPCAPPCONTEXT::DevReqMotorMoveStep(uint32_t* outId, const IPCDeviceId* id, int32_t channel,
                                           int32_t direction, int32_t speed, int32_t duration) {
  return PostMove(this, id, [&] {
    // The constructor takes duration before speed, the reverse of this function's parameters. All
    // of them are int32_t, so the compiler would accept a swap without a word.
    return new IPCAPPDEVMOTORMOVESTEPTASK(outId, this, RefOf(id, channel), channel, direction, duration, speed);
  });
}

int32_t IPCAPPCONTEXT::DevReqMotorMoveTo(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t x,
                                         int32_t y) {
  return PostMove(this, id,
                  [&] { return new IPCAPPDEVMOTORMOVETOTASK(outId, this, RefOf(id, channel), channel, x, y); });
}

int32_t IPCAPPCONTEXT::DevReqSetMotorConfig(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t xSpeed,
                                            int32_t ySpeed, int32_t sustain) {
  // Goes through PostHandler and not PostMove: this changes a setting and moves nothing, so the
  // task keeps its own re-login behaviour.
  return PostHandler(this, id, [&] {
    return new IPCAPPSETDEVMOTORCONFIGTASK(outId, this, RefOf(id, channel), channel, xSpeed, ySpeed, sustain);
  });
}

int32_t IPCAPPCONTEXT::DevReqMotorStop(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostMove(this, id, [&] { return new IPCAPPDEVMOTORSTOPTASK(outId, this, RefOf(id, channel), channel); });
}

int32_t IPCAPPCONTEXT::DevReqMotorZoom(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t zoomSpeed) {
  return PostMove(this, id, [&] {
    return new IPCAPPDEVMOTORZOOMTASK(outId, this, RefOf(id, channel), channel, zoomSpeed);
  });
}

int32_t IPCAPPCONTEXT::DevReqManualCalibrate(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  // Calibration is posted like a movement, with re-login switched off.
  return PostMove(this, id,
                  [&] { return new IPCAPPDEVMANUALCALIBRATETASK(outId, this, RefOf(id, channel), channel); });
}

int32_t IPCAPPCONTEXT::DevReqDo3DPosition(uint32_t* outId, const IPCDeviceId* id, int32_t channel,
                                          const QZWPosition3D_s* rect) {
  // A null rectangle is refused before the device lookup, as the callback dereferences it.
  if (rect == nullptr) return IPC_ERR_ARGUMENT;
  return PostHandler(this, id,
                     [&] { return new IPCAPPDEVDO3DPOSITIONTASK(outId, this, RefOf(id, channel), channel, *rect); });
}

int32_t IPCAPPCONTEXT::DevReqGetPark(uint32_t* outId, const IPCDeviceId* id, int32_t channel) {
  return PostHandler(this, id, [&] { return new IPCAPPDEVGETPARKTASK(outId, this, RefOf(id, channel), channel); });
}

int32_t IPCAPPCONTEXT::DevReqSetPark(uint32_t* outId, const IPCDeviceId* id, int32_t channel,
                                     const ParkConfigInfo* park) {
  if (park == nullptr) return IPC_ERR_ARGUMENT;
  return PostHandler(this, id,
                     [&] { return new IPCAPPDEVSETPARKTASK(outId, this, RefOf(id, channel), channel, *park); });
}

int32_t IPCAPPCONTEXT::DevReqSetPanoramaCloseUpAbsoluteMove(uint32_t* outId, const IPCDeviceId* id, int32_t channel,
                                                            int32_t x, int32_t y) {
  return PostHandler(this, id, [&] {
    // Two channels are in play: the reference is built from id->iChannel, and the channel
    // parameter goes to the task separately. They may differ, so one must not replace the other.
    return new IPCAppDevSetPanoramaCloseUpAbsoluteMoveTask(outId, this, RefOf(id, id->iChannel), channel, x, y);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetMultiPointPlan(uint32_t* outId, const IPCDeviceId* id,
                                               const QZArrayList<QZWPTZPLAN_s>* plan) {
  // A null plan is an error, while an empty one is not: it leaves windows empty and is still
  // posted.
  if (plan == nullptr) return IPC_ERR_ARGUMENT;
  // Only what the caller chooses is kept: the day and the action are the plan's.
  std::vector<QZWPTZPLAN_s> windows;
  // Null entries are skipped, so the result can be shorter than the plan: three entries with a
  // null in the middle give two windows. Each window keeps its own index field and is not
  // renumbered.
  for (int32_t i = 0; i < plan->Count(); ++i) {
    const QZWPTZPLAN_s* e = plan->Get(i);
    if (e == nullptr) continue;
    // Value initialisation zeroes the fields that are not copied below, so none of the caller's
    // other values slip through.
    QZWPTZPLAN_s w{};
    w.startTime = e->startTime;
    w.endTime = e->endTime;
    w.actionId = e->actionId;
    w.index = e->index;
    windows.push_back(w);
  }
  return PostHandler(this, id, [&] {
    // Moving out of a captured vector works because PostHandler calls make at most once; a second
    // call would build its task from a moved-from list. When the device is not found the move
    // never happens.
    return new IPCAPPDEVSETMULTIPOINTPLANTASK(outId, this, RefOf(id, id->iChannel), std::move(windows));
  });
}
