// Request functions of the image, OSD and stream tasks: each builds its
// handler task for the device and channel of ref and posts it.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "engine/tasks/audio_image/ipc_image_executor_tasks.h"
#include "engine/tasks/audio_image/ipc_image_tasks.h"
#include "engine/tasks/ipc_listed_device_post.h"

namespace {

// A task of the type for ref, its fields set by fill, posted to the handler
// thread with its result for appout (internal-appout with sync set).
template <typename Task, typename Fill>
int32_t PostImageTask(IPCAPPCONTEXT* context, uint32_t* outId, const DeviceRef* ref, int32_t sync, Fill fill) {
  // This test comes before the constructor reads *ref, so a null ref ends here with no task made.
  // The request functions that pass ref on without testing it rely on this.
  if (ref == nullptr) return IPC_ERR_ARGUMENT;
  Task* task = new Task(outId, context, *ref);
  // fill runs here, inside the call, which is why the lambdas of the request functions may capture
  // their parameters by reference. The fields and the out queue have to be set before PostTask,
  // since the handler thread can pick the task up as soon as it is posted.
  fill(task);
  // Any nonzero sync picks queue 1, so 1 and -1 act alike; only 0 picks queue 0.
  task->SetOutQueue(context->GetAppOutQueue(sync != 0 ? 1 : 0));
  return context->PostTask(task, 0);
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqGetImageSwitch(uint32_t* outId, const DeviceRef* ref, int32_t sync) {
  // Task has to be named explicitly because it cannot be deduced from the arguments. The fill is
  // empty since this request carries nothing beyond ref.
  return PostImageTask<IPCAPPDEVGETIMAGESWITCHTASK>(this, outId, ref, sync, [](IPCAPPDEVGETIMAGESWITCHTASK*) {});
}

int32_t IPCAPPCONTEXT::DevReqGetImageCapability(uint32_t* outId, const DeviceRef* ref, int32_t sync) {
  return PostImageTask<IPCAppDevGetImageCapabilityTask>(this, outId, ref, sync,
                                                        [](IPCAppDevGetImageCapabilityTask*) {});
}

int32_t IPCAPPCONTEXT::DevReqSetImageSwitch(uint32_t* outId, const DeviceRef* ref, int32_t flags, int32_t flipType,
                                            int32_t rotateType, int32_t sync) {
  return PostImageTask<IPCAPPDEVSETIMAGESWITCHTASK>(this, outId, ref, sync, [&](IPCAPPDEVSETIMAGESWITCHTASK* t) {
    t->flags = flags;
    t->flipType = flipType;
    t->rotateType = rotateType;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetImageAllSwitch(uint32_t* outId, const DeviceRef* ref, const ImageSwitchInfo* settings,
                                               int32_t sync) {
  // PostImageTask cannot build this task, as it passes only outId, the context and ref to the
  // constructor, while this one also takes the settings. Both pointers are therefore tested here
  // before they are dereferenced, and the queue choice below has to be kept in step with
  // PostImageTask.
  if (ref == nullptr || settings == nullptr) return IPC_ERR_ARGUMENT;
  IPCAppDevSetImageAllSwicthTask* task = new IPCAppDevSetImageAllSwicthTask(outId, this, *ref, *settings);
  task->SetOutQueue(GetAppOutQueue(sync != 0 ? 1 : 0));
  return PostTask(task, 0);
}

int32_t IPCAPPCONTEXT::DevReqSetNightVisionType(uint32_t* outId, const DeviceRef* ref, int32_t mode, int32_t sync) {
  return PostImageTask<IPCAPPDEVSETNIGHTVISIONTYPETASK>(this, outId, ref, sync,
                                                        [&](IPCAPPDEVSETNIGHTVISIONTYPETASK* t) { t->mode = mode; });
}

int32_t IPCAPPCONTEXT::DevReqSetWideDynamic(uint32_t* outId, const DeviceRef* ref, int32_t value, int32_t gain,
                                            int32_t sync) {
  return PostImageTask<IPCAPPDEVSETWIDEDYNAMICTASK>(this, outId, ref, sync, [&](IPCAPPDEVSETWIDEDYNAMICTASK* t) {
    t->value = value;
    t->gain = gain;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetLensMask(uint32_t* outId, const DeviceRef* ref, int32_t enabled,
                                         int32_t channelIndex, int32_t sync) {
  // channelIndex goes in beside the channel that ref already carries; the two are not compared
  // here, so the caller decides both.
  return PostImageTask<IPCAPPDEVSETLENSMASKTASK>(this, outId, ref, sync, [&](IPCAPPDEVSETLENSMASKTASK* t) {
    t->enabled = enabled;
    t->channelIndex = channelIndex;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetWhiteLampLevel(uint32_t* outId, const DeviceRef* ref, int32_t mode, int32_t level,
                                               int32_t sync) {
  return PostImageTask<IPCAPPDEVSETWHITELAMPLEVELTASK>(this, outId, ref, sync, [&](IPCAPPDEVSETWHITELAMPLEVELTASK* t) {
    t->mode = mode;
    t->level = level;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetLedStatus(uint32_t* outId, const DeviceRef* ref, int32_t enabled, int32_t sync) {
  return PostImageTask<IPCAPPDEVICESETLEDSTATUSTASK>(this, outId, ref, sync,
                                                     [&](IPCAPPDEVICESETLEDSTATUSTASK* t) { t->enabled = enabled; });
}

int32_t IPCAPPCONTEXT::DevReqGetVideoOSDInfo(uint32_t* outId, const DeviceRef* ref, int32_t channelIndex,
                                             int32_t selector, int32_t sync) {
  // The selector is not range-checked, because PeekOSDInfo gives a meaning to every value: 1 up to
  // IMAGE_OSD_LABELS is taken as the number of labels, and anything else, such as 0 or -1, makes
  // it use the count found in the answer.
  return PostImageTask<IPCAppGetVideoOSDInfoTask>(this, outId, ref, sync, [&](IPCAppGetVideoOSDInfoTask* t) {
    t->channelIndex = channelIndex;
    t->selector = selector;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetVideoOSDInfo(uint32_t* outId, const DeviceRef* ref, int32_t channelIndex,
                                             int32_t labelCount, const VideoOSDInfo* settings, int32_t sync) {
  // Both ends of the range are accepted: with room for three labels, 0 and 3 pass while -1 and 4
  // are refused. A null ref is caught later by PostImageTask with the same error code.
  if (settings == nullptr || labelCount < 0 || labelCount > IMAGE_OSD_LABELS) return IPC_ERR_ARGUMENT;
  return PostImageTask<IPCAppSetVideoOSDInfoTask>(this, outId, ref, sync, [&](IPCAppSetVideoOSDInfoTask* t) {
    t->channelIndex = channelIndex;
    t->labelCount = labelCount;
    // The whole record is copied into the task, whatever labelCount says, so the task does not
    // depend on the caller's record after this call returns.
    t->settings = *settings;
  });
}

int32_t IPCAPPCONTEXT::DevReqGetVideoInfo(uint32_t* outId, const DeviceRef* ref, int32_t sync) {
  return PostImageTask<IPCAppDevGetVideoInfoTask>(this, outId, ref, sync, [&](IPCAppDevGetVideoInfoTask* t) {
    // ref is read here without a test of its own because PostImageTask refuses a null one before
    // it calls the fill. Only a device of the cloud list gets the statistics event, and it is set
    // before the task is posted.
    if (ref->iListType == IPC_LIST_CLOUD) t->SetStatisticsEvent(0, 0, "GetVideoInfo", 1);
  });
}

int32_t IPCAPPCONTEXT::DevReqSetVideoStreamInfo(uint32_t* outId, const DeviceRef* ref, int32_t channelIndex,
                                                const IPCVideoStreamInfo* mainStream,
                                                const IPCVideoStreamInfo* minorStream, int32_t sync) {
  // Both streams are required, even when the caller wants to change just one: the fill
  // dereferences both pointers, and there is no way here to mark a stream as absent.
  if (mainStream == nullptr || minorStream == nullptr) return IPC_ERR_ARGUMENT;
  return PostImageTask<IPCAppSetVideoStreamInfoTask>(this, outId, ref, sync, [&](IPCAppSetVideoStreamInfoTask* t) {
    t->channelIndex = channelIndex;
    t->mainStream = *mainStream;
    t->minorStream = *minorStream;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetVideoForceIframe(uint32_t* outId, const DeviceRef* ref,
                                                 const VideoForceIframeInfo* record, int32_t sync) {
  // The name must end within its own array. memchr looks no further than the array's size, so an
  // unterminated name is refused without reading past it; an empty name passes, as its first byte
  // is the terminator.
  if (record == nullptr || memchr(record->streamType, '\0', sizeof(record->streamType)) == nullptr)
    return IPC_ERR_ARGUMENT;
  return PostImageTask<IPCAppSetVideoForceIframeTask>(this, outId, ref, sync, [&](IPCAppSetVideoForceIframeTask* t) {
    // The length is that of the task's array, so the two arrays must stay the same size: a larger
    // one in the task would read past the record, and a smaller one could drop the terminator that
    // was just checked.
    memcpy(t->streamType, record->streamType, sizeof(t->streamType));
  });
}

int32_t IPCAPPCONTEXT::DevReqGetImageOption(uint32_t* outId, const DeviceRef* ref, int32_t sceneKind, int32_t sync) {
  return PostImageTask<IPCAppDevGetImageOptonTask>(this, outId, ref, sync,
                                                   [&](IPCAppDevGetImageOptonTask* t) { t->sceneKind = sceneKind; });
}

int32_t IPCAPPCONTEXT::DevReqSetImageOption(uint32_t* outId, const IPCDeviceId* id, const ImageOptionInfo* options,
                                            int32_t optionKind, int32_t sceneKind, int32_t areaCompensation) {
  // optionKind is tested as an index, so IMAGE_OPT_KINDS itself is refused, unlike the label and
  // region counts, where the maximum is still valid.
  if (options == nullptr || optionKind < 0 || optionKind >= IMAGE_OPT_KINDS) return IPC_ERR_ARGUMENT;
  // This request goes by a device id rather than a DeviceRef: PostListedDeviceTask looks the
  // device up and hands it to the lambda, which builds the task. List type and channel both come
  // from id.
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDeviceSetImageOptionTask(outId, this, device, id->iListType, id->iChannel, *options, optionKind,
                                              sceneKind, areaCompensation);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetHZ(uint32_t* outId, const IPCDeviceId* id) {
  return PostListedDeviceTask(
      this, id, [&](IPCDEVICE* device) { return new IPCAppDevGetHZTask(outId, this, device, id->iListType); });
}

int32_t IPCAPPCONTEXT::DevReqSetHZ(uint32_t* outId, const IPCDeviceId* id, const FlickerSettingInfo* settings) {
  // Tested before the lookup, since the lambda dereferences settings when it builds the task.
  if (settings == nullptr) return IPC_ERR_ARGUMENT;
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDevSetHZTask(outId, this, device, id->iListType, *settings);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetLensMask(uint32_t* outId, const IPCDeviceId* id, int32_t channelIndex, int32_t sync) {
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    IPCThreadTask* task = new IPCAPPDEVICEGETLENSMASKTASK(outId, this, device, id->iListType, channelIndex);
    // The queue is set inside the lambda because PostListedDeviceTask posts the task it returns,
    // leaving no later point to choose it. The rule is that of PostImageTask: nonzero sync picks
    // queue 1.
    task->SetOutQueue(GetAppOutQueue(sync != 0 ? 1 : 0));
    return task;
  });
}

int32_t IPCAPPCONTEXT::DevReqGetCoverRegionInfo(uint32_t* outId, const IPCDeviceId* id) {
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDeviceGetCoverRegionInfoTask(outId, this, device, id->iListType, id->iChannel);
  });
}

// A count of 0 passes, so a cover without regions can be sent, and so does a count of exactly
// IMAGE_COVER_REGIONS.
int32_t IPCAPPCONTEXT::DevReqSetCoverRegionInfo(uint32_t* outId, const IPCDeviceId* id, const CoverRegionInfo* cover) {
  // A count the record cannot hold is refused, not cut: the device would
  // otherwise keep fewer regions than the caller asked for.
  if (cover == nullptr || cover->count < 0 || cover->count > IMAGE_COVER_REGIONS) return IPC_ERR_ARGUMENT;
  return PostListedDeviceTask(this, id, [&](IPCDEVICE* device) {
    return new IPCAppDeviceSetCoverRegionInfoTask(outId, this, device, id->iListType, id->iChannel, *cover);
  });
}
