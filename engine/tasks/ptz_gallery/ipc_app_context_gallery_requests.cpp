// Request functions of a camera's galleries: each creates its handler task
// with the values copied in (lists entry by entry, texts within their
// fields) and posts it.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/ptz_gallery/ipc_gallery_compare_tasks.h"
#include "engine/tasks/ptz_gallery/ipc_gallery_device_tasks.h"
#include "engine/tasks/ptz_gallery/ipc_gallery_face_tasks.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Makes the task of the listed device id with fill, posts it to the
// handler thread; IPC_ERR_NO_DEVICE when the device is not listed,
// IPC_ERR_ARGUMENT when fill refuses the values.
template <typename Task, typename Fill>
int32_t PostGalleryTask(IPCAPPCONTEXT* context, uint32_t* outId, const IPCDeviceId* id, Fill fill) {
  // The checks run in a fixed order: null id, unlisted device, then the values. A call with an
  // unlisted device and bad values therefore returns IPC_ERR_NO_DEVICE, not IPC_ERR_ARGUMENT.
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  if (context->HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  // The hold served only to learn that the device is listed. The task is built from the id, so the
  // record is not used past this point.
  IPCDEVICE::Release(device);
  Task* task = new Task(outId, context, *id);
  // Runs before the task is posted, so no other thread can see it half filled. It also runs inside
  // this call, which is what lets the callers' lambdas capture their arguments by reference.
  if (!fill(task)) {
    // A refused task was never posted, so nobody else would free it.
    delete task;
    return IPC_ERR_ARGUMENT;
  }
  // The second argument picks the thread: 0 here for the handler, 1 in PostGalleryExecutorTask.
  // The task is not touched after this call, because it may already be running.
  return context->PostTask(task, 0);
}

// The same for an executor task, which takes the held record itself.
template <typename Task, typename Fill>
int32_t PostGalleryExecutorTask(IPCAPPCONTEXT* context, uint32_t* outId, const IPCDeviceId* id, Fill fill) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  if (context->HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  // Built while the record is still held, so the device cannot go away under the constructor.
  // Releasing it one line earlier would lose that guarantee.
  Task* task = new Task(outId, context, device, id->iListType);
  IPCDEVICE::Release(device);
  // This fill returns nothing, so an executor request cannot refuse its values; only a null id, an
  // unlisted device or the posting itself can fail.
  fill(task);
  return context->PostTask(task, 1);
}

// Strictly less, to leave a byte for the closing zero: a field of 8 bytes takes 7 characters and
// refuses 8. Pass sizeof of an array field; sizeof of a pointer would measure the wrong thing.
// Null is refused, an empty text passes.
bool Fits(const char* text, size_t size) { return text != nullptr && strlen(text) < size; }

// An empty list is refused like a null one, so a caller with nothing to send gets IPC_ERR_ARGUMENT
// and no task is posted.
bool IdsOk(const int32_t* ids, int32_t count) { return ids != nullptr && count >= 1 && count <= QZW_GALLERY_MAX_FACES; }

}  // namespace

// With no values to copy, fill just agrees. The switches reach the device model later, through
// PeekFaceGallery, and not through this call's result.
int32_t IPCAPPCONTEXT::DevReqGetFaceGallerySwitch(uint32_t* outId, const IPCDeviceId* id) {
  return PostGalleryTask<IPCAPPDevGetFaceGallerySwitchTask>(this, outId, id, [](IPCAPPDevGetFaceGallerySwitchTask*) {
    return true;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetFaceGallerySwitch(uint32_t* outId, const IPCDeviceId* id, int32_t value,
                                                  int32_t cloud) {
  return PostGalleryTask<IPCAPPDevSetFaceGallerySwitchTask>(this, outId, id, [&](IPCAPPDevSetFaceGallerySwitchTask* t) {
    // Any nonzero cloud becomes 1, because kind is a selector of two switches; value is the new
    // state and is copied unchanged.
    t->kind = cloud != 0 ? 1 : 0;
    t->value = value;
    return true;
  });
}

int32_t IPCAPPCONTEXT::DevReqGetFaceGalleryFamilyFaceList(uint32_t* outId, const IPCDeviceId* id) {
  return PostGalleryTask<IPCAPPDevGetFaceGalleryFamilyFaceListTask>(
      this, outId, id, [](IPCAPPDevGetFaceGalleryFamilyFaceListTask*) { return true; });
}

// Both indices go into the task as given; their order and range are not judged here.
int32_t IPCAPPCONTEXT::DevReqGetFaceGalleryStrangeFaceList(uint32_t* outId, const IPCDeviceId* id, int32_t startIndex,
                                                           int32_t endIndex) {
  return PostGalleryTask<IPCAPPDevGetFaceGalleryStrangeFaceListTask>(
      this, outId, id, [&](IPCAPPDevGetFaceGalleryStrangeFaceListTask* t) {
        t->startIndex = startIndex;
        t->endIndex = endIndex;
        return true;
      });
}

int32_t IPCAPPCONTEXT::DevReqGetFaceComparisonStatus(uint32_t* outId, const IPCDeviceId* id) {
  return PostGalleryTask<IPCAPPDevGetFaceComparisonStatusTask>(this, outId, id,
                                                               [](IPCAPPDevGetFaceComparisonStatusTask*) { return true; });
}

int32_t IPCAPPCONTEXT::DevReqSetFaceComparisonStatus(uint32_t* outId, const IPCDeviceId* id, int32_t which,
                                                     int32_t enabled, int32_t mode) {
  return PostGalleryTask<IPCAPPDevSetFaceComparisonStatusTask>(this, outId, id,
                                                               [&](IPCAPPDevSetFaceComparisonStatusTask* t) {
                                                                 // Any nonzero which becomes 1. Enabled and mode are
                                                                 // both filled in for either kind, so the caller
                                                                 // supplies both each time.
                                                                 t->kind = which != 0 ? 1 : 0;
                                                                 t->enabled = enabled;
                                                                 t->mode = mode;
                                                                 return true;
                                                               });
}

// The three alarm settings travel together in one task, so a caller who wants to change one of
// them passes the others along as well. White and kind are copied without being reduced to 0 or 1.
int32_t IPCAPPCONTEXT::DevReqSetFaceComparisonGroupConfig(uint32_t* outId, const IPCDeviceId* id, int32_t white,
                                                          int32_t kind, int32_t msgPush, int32_t sound, int32_t light) {
  return PostGalleryTask<IPCAPPDevSetFaceComparisonGroupConfigTask>(
      this, outId, id, [&](IPCAPPDevSetFaceComparisonGroupConfigTask* t) {
        t->white = white;
        t->kind = kind;
        t->msgPushEnabled = msgPush;
        t->soundAlarmEnabled = sound;
        t->lightAlarmEnabled = light;
        return true;
      });
}

// Every check comes before the first write, so a task is either filled whole or deleted. The lists
// may be null only when count is 0: count 0 with null lists is accepted, count 2 with null numbers
// is refused.
int32_t IPCAPPCONTEXT::DevReqAddFaceComparison(uint32_t* outId, const IPCDeviceId* id, int32_t white,
                                               const char* name, const char* age, const char* gender,
                                               int32_t forceAdd, const int32_t* family, const int32_t* numbers,
                                               int32_t count) {
  return PostGalleryTask<IPCAPPDevAddFaceComparisonTask>(this, outId, id, [&](IPCAPPDevAddFaceComparisonTask* t) {
    // A text that does not fit would be another name: refused, not cut.
    if (!Fits(name, sizeof(t->name)) || !Fits(age, sizeof(t->age)) || !Fits(gender, sizeof(t->gender)) ||
        count < 0 || count > QZW_GALLERY_MAX_FACES || (count > 0 && (family == nullptr || numbers == nullptr)))
      return false;
    // Fits has already measured these texts against the same fields, so the bounded copies cut
    // nothing off.
    UtilCopyText(t->name, sizeof(t->name), name);
    UtilCopyText(t->age, sizeof(t->age), age);
    UtilCopyText(t->gender, sizeof(t->gender), gender);
    t->white = white;
    t->forceAdd = forceAdd;
    t->count = count;
    // Entry i of family belongs to entry i of numbers, so the two are copied in step. The loop has
    // no limit of its own and relies on the count check above.
    for (int32_t i = 0; i < count; ++i) {
      t->family[i] = family[i];
      t->numbers[i] = numbers[i];
    }
    return true;
  });
}

int32_t IPCAPPCONTEXT::DevReqDeleteFaceComparison(uint32_t* outId, const IPCDeviceId* id, int32_t white,
                                                  const int32_t* numbers, int32_t count) {
  return PostGalleryTask<IPCAPPDevDeleteFaceComparisonTask>(this, outId, id, [&](IPCAPPDevDeleteFaceComparisonTask* t) {
    // Unlike adding, where an empty list is allowed, deleting needs at least one number. The upper
    // limit is what keeps the copy loop below in bounds.
    if (numbers == nullptr || count < 1 || count > QZW_GALLERY_MAX_FACES) return false;
    t->white = white;
    t->count = count;
    // Copied now because the task runs after this call has returned, when the caller's array may
    // be gone.
    for (int32_t i = 0; i < count; ++i) t->numbers[i] = numbers[i];
    return true;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetPeopleGallerySwitch(uint32_t* outId, const IPCDeviceId* id, int32_t enabled) {
  return PostGalleryTask<IPCAPPDevSetPeopleGallerySwitchTask>(this, outId, id,
                                                              [&](IPCAPPDevSetPeopleGallerySwitchTask* t) {
                                                                t->enabled = enabled;
                                                                return true;
                                                              });
}

// The interval is handed over even when enabled is 0, so the caller has to supply a meaningful one
// in both cases.
int32_t IPCAPPCONTEXT::DevReqSetPollingConfig(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                              int32_t interval) {
  return PostGalleryTask<IPCAppDevSetPollingConfigTask>(this, outId, id, [&](IPCAppDevSetPollingConfigTask* t) {
    t->enabled = enabled;
    t->interval = interval;
    return true;
  });
}

// Only posts the request; the map is not handed back through these arguments. A map that has been
// kept is collected with TakeHeatmap, which should be called soon, as only a few are kept.
int32_t IPCAPPCONTEXT::DevReqGetHeatmapInfo(uint32_t* outId, const IPCDeviceId* id, int32_t channelIndex,
                                            int64_t startTime, int64_t endTime) {
  return PostGalleryTask<IPCAPPDEVICEGETHEATMAPINFOTASK>(this, outId, id, [&](IPCAPPDEVICEGETHEATMAPINFOTASK* t) {
    t->channelIndex = channelIndex;
    t->startTime = startTime;
    t->endTime = endTime;
    return true;
  });
}

// One switch for the whole device: no channel is passed, in line with PeekHeatmapInfo, which
// stores a single switch as well.
int32_t IPCAPPCONTEXT::DevReqSetHeatmapSwitchStatus(uint32_t* outId, const IPCDeviceId* id, int32_t enabled) {
  return PostGalleryTask<IPCAPPDEVSETHEATMAPSWITCHSTATUSTASK>(this, outId, id,
                                                              [&](IPCAPPDEVSETHEATMAPSWITCHSTATUSTASK* t) {
                                                                t->enabled = enabled;
                                                                return true;
                                                              });
}

int32_t IPCAPPCONTEXT::DevReqSetPassengerFlowSetting(uint32_t* outId, const IPCDeviceId* id,
                                                     const QZWPassengerFlowSetting_s* setting) {
  return PostGalleryTask<IPCAPPDEVSETPASSENGERFLOWSETTINGTASK>(this, outId, id,
                                                               [&](IPCAPPDEVSETPASSENGERFLOWSETTINGTASK* t) {
                                                                 // Tested inside fill and therefore after the device
                                                                 // lookup: null with a listed device gives
                                                                 // IPC_ERR_ARGUMENT, null with an unlisted one
                                                                 // IPC_ERR_NO_DEVICE.
                                                                 if (setting == nullptr) return false;
                                                                 // The whole struct is assigned, so the caller may
                                                                 // change or drop its own setting once this returns.
                                                                 t->setting = *setting;
                                                                 return true;
                                                               });
}

// Goes to the executor, so the task is built from the device record and not from an id. White is
// reduced to 0 or 1, so 5 is stored as 1.
int32_t IPCAPPCONTEXT::DevReqGetFaceComparisonGroupInfo(uint32_t* outId, const IPCDeviceId* id, int32_t white) {
  return PostGalleryExecutorTask<IPCAPPDevGetFaceComparisonGroupInfoTask>(
      this, outId, id, [&](IPCAPPDevGetFaceComparisonGroupInfoTask* t) { t->white = white != 0 ? 1 : 0; });
}

int32_t IPCAPPCONTEXT::DevReqSetFaceComparisonAlarmSource(uint32_t* outId, const IPCDeviceId* id,
                                                          int32_t alarmSource) {
  return PostGalleryExecutorTask<IPCAPPDevSetFaceComparisonAlarmSourceTask>(
      this, outId, id, [&](IPCAPPDevSetFaceComparisonAlarmSourceTask* t) {
        // The executor task's constructor gets the record and the list type but not the channel,
        // so the channel has to be carried over here. Reading id is fine at this point, as fill
        // runs only after the null test.
        t->channel = id->iChannel;
        t->alarmSource = alarmSource;
      });
}

// The record and the list type are all this task needs, hence the empty fill.
int32_t IPCAPPCONTEXT::DevReqGetAllFaceList(uint32_t* outId, const IPCDeviceId* id) {
  return PostGalleryExecutorTask<IPCAPPDevGetAllFaceListTask>(this, outId, id, [](IPCAPPDevGetAllFaceListTask*) {});
}

// Asks for a single family face by its number. A number that matches no face is not noticed here,
// since nothing is looked up before posting.
int32_t IPCAPPCONTEXT::DevReqGetFaceGallerySelectedFamilyFace(uint32_t* outId, const IPCDeviceId* id,
                                                              int32_t faceNumber) {
  return PostGalleryTask<IPCAPPDevGetFaceGallerySelectedFamilyFaceTask>(
      this, outId, id, [&](IPCAPPDevGetFaceGallerySelectedFamilyFaceTask* t) {
        t->faceNumber = faceNumber;
        return true;
      });
}

int32_t IPCAPPCONTEXT::DevReqGetStrangerFaceById(uint32_t* outId, const IPCDeviceId* id, int32_t strangerFaceId) {
  return PostGalleryTask<IPCAPPDevGetStrangerFaceByIdTask>(this, outId, id, [&](IPCAPPDevGetStrangerFaceByIdTask* t) {
    t->strangerFaceId = strangerFaceId;
    return true;
  });
}

// The span is copied without conversion, so the caller must already supply it in the unit the task
// works with.
int32_t IPCAPPCONTEXT::DevReqGetFaceGalleryCalendarDateList(uint32_t* outId, const IPCDeviceId* id, int64_t startMs,
                                                            int64_t endMs) {
  return PostGalleryTask<IPCAPPDevGetFaceGalleryCalendarDateListTask>(
      this, outId, id, [&](IPCAPPDevGetFaceGalleryCalendarDateListTask* t) {
        t->startMs = startMs;
        t->endMs = endMs;
        return true;
      });
}

// Narrows the date search to one face, which takes both values: the family flag says which list
// faceNumber belongs to, so they must come from the same entry.
int32_t IPCAPPCONTEXT::DevReqGetSpecificFaceGalleryCalendarDateList(uint32_t* outId, const IPCDeviceId* id,
                                                                    int32_t family, int32_t faceNumber,
                                                                    int64_t startMs, int64_t endMs) {
  return PostGalleryTask<IPCAPPDevGetSpecificFaceGalleryCalendarDateListTask>(
      this, outId, id, [&](IPCAPPDevGetSpecificFaceGalleryCalendarDateListTask* t) {
        t->startMs = startMs;
        t->endMs = endMs;
        t->family = family;
        t->faceNumber = faceNumber;
        return true;
      });
}

// Kind, family and the face number are passed through as they come, and so is the time span; the
// fill accepts any combination.
int32_t IPCAPPCONTEXT::DevReqGetFaceGalleryFaceEvent(uint32_t* outId, const IPCDeviceId* id, int32_t kind,
                                                     int32_t family, int32_t faceNumber, int64_t startTime,
                                                     int64_t endTime) {
  return PostGalleryTask<IPCAPPGetFaceGalleryFaceEventTask>(this, outId, id, [&](IPCAPPGetFaceGalleryFaceEventTask* t) {
    t->kind = kind;
    t->family = family;
    t->faceNumber = faceNumber;
    t->startTime = startTime;
    t->endTime = endTime;
    return true;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetFaceGalleryFaceComment(uint32_t* outId, const IPCDeviceId* id, int32_t faceNumber,
                                                       const char* comment, int32_t family) {
  return PostGalleryTask<IPCAPPDevSetFaceGalleryFaceCommentTask>(
      this, outId, id, [&](IPCAPPDevSetFaceGalleryFaceCommentTask* t) {
        // Null is refused but an empty text has length 0 and passes, so an empty comment can be
        // sent. One that is too long is turned down whole instead of being stored cut.
        if (!Fits(comment, sizeof(t->comment))) return false;
        UtilCopyText(t->comment, sizeof(t->comment), comment);
        t->faceNumber = faceNumber;
        t->family = family;
        return true;
      });
}

int32_t IPCAPPCONTEXT::DevReqAddFaceGalleryFamilyFaceFromStrangeFace(uint32_t* outId, const IPCDeviceId* id,
                                                                     const int32_t* strangerIds, int32_t count,
                                                                     int32_t forceAdd) {
  return PostGalleryTask<IPCAPPAddFaceGalleryFamilyFaceFromStrangeFaceTask>(
      this, outId, id, [&](IPCAPPAddFaceGalleryFamilyFaceFromStrangeFaceTask* t) {
        // Has to come before assign, which would read from a null pointer or past the list with a
        // bad count.
        if (!IdsOk(strangerIds, count)) return false;
        // The vector takes its own copy of the ids and its size carries the count, so no separate
        // count is stored as in the comparison tasks.
        t->strangerIds.assign(strangerIds, strangerIds + count);
        t->forceAdd = forceAdd;
        return true;
      });
}

int32_t IPCAPPCONTEXT::DevReqDeleteFaceGalleryFamilyFace(uint32_t* outId, const IPCDeviceId* id,
                                                         const int32_t* faceNumbers, int32_t count) {
  return PostGalleryTask<IPCAPPDeleteFaceGalleryFamilyFaceTask>(
      this, outId, id, [&](IPCAPPDeleteFaceGalleryFamilyFaceTask* t) {
        // The list is accepted or refused as a whole: a count of 0 or one above
        // QZW_GALLERY_MAX_FACES posts nothing, so no part of it gets deleted.
        if (!IdsOk(faceNumbers, count)) return false;
        t->faceNumbers.assign(faceNumbers, faceNumbers + count);
        return true;
      });
}

int32_t IPCAPPCONTEXT::DevReqGetPeopleGalleryAttrCapability(uint32_t* outId, const IPCDeviceId* id) {
  return PostGalleryTask<IPCAPPDevGetPeopleGalleryAttrCapabilityTask>(
      this, outId, id, [](IPCAPPDevGetPeopleGalleryAttrCapabilityTask*) { return true; });
}

// Covers everyone detected in the span; DevReqGetPeopleGalleryDateByPeopleId is the variant for
// one person.
int32_t IPCAPPCONTEXT::DevReqGetPeopleGalleryDateByPeopleDetected(uint32_t* outId, const IPCDeviceId* id,
                                                                  int64_t startDate, int64_t endDate) {
  return PostGalleryTask<IPCAPPDevGetPeopleGalleryDateByPeopleDetectedTask>(
      this, outId, id, [&](IPCAPPDevGetPeopleGalleryDateByPeopleDetectedTask* t) {
        t->startDate = startDate;
        t->endDate = endDate;
        return true;
      });
}

int32_t IPCAPPCONTEXT::DevReqGetPeopleGalleryDateByPeopleId(uint32_t* outId, const IPCDeviceId* id,
                                                            const char* peopleId, int64_t startDate,
                                                            int64_t endDate) {
  return PostGalleryTask<IPCAPPDevGetPeopleGalleryDateByPeopleIdTask>(
      this, outId, id, [&](IPCAPPDevGetPeopleGalleryDateByPeopleIdTask* t) {
        // An id cut to fit could match a different person, so one that is too long is refused
        // before the copy.
        if (!Fits(peopleId, sizeof(t->peopleId))) return false;
        UtilCopyText(t->peopleId, sizeof(t->peopleId), peopleId);
        t->startDate = startDate;
        t->endDate = endDate;
        return true;
      });
}

int32_t IPCAPPCONTEXT::DevReqGetPeopleGalleryLatestDay(uint32_t* outId, const IPCDeviceId* id) {
  return PostGalleryTask<IPCAPPDevGetPeopleGalleryLatestDayTask>(
      this, outId, id, [](IPCAPPDevGetPeopleGalleryLatestDayTask*) { return true; });
}

int32_t IPCAPPCONTEXT::DevReqGetPeopleGalleryPeopleListByAttr(uint32_t* outId, const IPCDeviceId* id,
                                                              const QZWPeopleAttr_s* filter, int64_t startTime,
                                                              int64_t endTime) {
  return PostGalleryTask<IPCAPPDevGetPeopleGalleryPeopleListByAttrTask>(
      this, outId, id, [&](IPCAPPDevGetPeopleGalleryPeopleListByAttrTask* t) {
        // Null is allowed here and leaves the filter as the task's constructor set it. In
        // DevReqSetPassengerFlowSetting a null struct is an error, because there is nothing to
        // send without it.
        if (filter != nullptr) t->filter = *filter;
        t->startTime = startTime;
        t->endTime = endTime;
        return true;
      });
}

// The answer arrives in the device model by way of PeekPeopleGallery; the return value only tells
// whether the task was posted.
int32_t IPCAPPCONTEXT::DevReqGetPeopleGallerySwitch(uint32_t* outId, const IPCDeviceId* id) {
  return PostGalleryTask<IPCAPPDevGetPeopleGallerySwitchTask>(this, outId, id,
                                                              [](IPCAPPDevGetPeopleGallerySwitchTask*) { return true; });
}
