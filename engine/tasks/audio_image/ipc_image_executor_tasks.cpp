/*
 * Reads or sets the image options, mains frequency, lens mask and privacy cover of a camera or a
 * recorder's channel. Each task moves through step numbers: Send issues the current step's request
 * through SendLocked, OnResponse handles the answer and picks the next step or -1, and OnStop
 * posts the one result. The device-list lock is taken separately for sending and for storing, so
 * it is not held while an answer is awaited, and a channel is looked up afresh when its record is
 * written. Sets change the record only after the device has accepted them.
 */
#include "engine/tasks/audio_image/ipc_image_executor_tasks.h"

#include <string.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// The image settings texts: success, failure, time-out.
enum { kImageSetSuccess = 675, kImageSetFailure = 676, kImageSetTimeout = 677 };
// The privacy cover texts: the get's three, then the set's.
enum { kCoverGetSuccess = 678, kCoverSetSuccess = 681 };

// The cover block of the channel (a recorder's) or of the camera; null when
// the channel is not there. Under the device-list lock.
uint8_t* CoverBlock(IPCDEVICE* device, int32_t channelIndex) {
  // A camera keeps one block on the device itself and ignores the index. Both users copy to or
  // from the returned pointer inside a store callback, so it is not kept beyond the lock.
  if (device->GetDeviceType() == IPC_KIND_CAMERA) return device->GetCoverRegionInfo();
  IPCChannel* c = device->GetChannelList()->FindChannel(channelIndex);
  return c != nullptr ? c->GetCoverRegionInfo() : nullptr;
}

// Runs build with the device's request object and the task's route under
// the device-list lock; the comm id, or IPC_ERR when it cannot be sent. The
// channel route carries the channel's id and the device kind (-1 the device
// itself); the device route neither.
template <typename Build>
int32_t SendLocked(IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType, int32_t channelIndex,
                   bool channelRoute, Build build) {
  IPCDeviceListContext* list = context != nullptr ? context->GetDeviceListContext() : nullptr;
  // Nothing is locked yet on this path, so returning here needs no Unlock. After it, each path
  // runs through the single Unlock at the end.
  if (device == nullptr || list == nullptr || list->Lock() != 0) return IPC_ERR;
  int32_t id = IPC_ERR;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  if (ipc != nullptr) {
    // A starting value only: one of the two branches below replaces or fills it before build sees
    // it.
    DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, 0);
    if (!channelRoute) {
      route = DeviceRouteOf(device->GetRouteViaCloud(listType, 0), -1, 0);
    } else {
      // The key joins device id, list type and channel index. An index of -1 therefore stands for
      // the device itself, as the mains frequency task also passes when it asks for the device
      // route.
      device->MakeRoute(&route, DeviceKey{device->GetDeviceID(), listType, channelIndex});
    }
    // build runs with the lock held, so what it reads from the device record, such as the image
    // option words, is read under the same lock as the route.
    id = build(ipc, route);
  }
  list->Unlock();
  return id;
}

// store() under the device-list lock.
template <typename Store>
void ImageExecutorTasksStoreLocked(IPCAPPCONTEXT* context, Store store) {
  IPCDeviceListContext* list = context->GetDeviceListContext();
  // When the lock cannot be had, store is skipped and the caller is not told. Callers that read a
  // value through store therefore give it a starting value that suits this case.
  if (list == nullptr || list->Lock() != 0) return;
  store();
  list->Unlock();
}

}  // namespace

// The task has one step only: a nonzero areaCompensation sends the compensation rectangles,
// otherwise the options themselves are sent. The options are copied, so the caller's record may go
// once the constructor returns.
IPCAppDeviceSetImageOptionTask::IPCAppDeviceSetImageOptionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               IPCDEVICE* device, int32_t listType,
                                                               int32_t channelIndex, const ImageOptionInfo& options,
                                                               int32_t optionKind, int32_t sceneKind,
                                                               int32_t areaCompensation)
    : IPCImageExecutorTask(outRequestId, context, device, listType, channelIndex,
                           areaCompensation != 0 ? kAreaStep : kOptionStep),
      iOptions(options),
      iSceneKind(sceneKind),
      iOptionKind(optionKind) {}

int32_t IPCAppDeviceSetImageOptionTask::Send(int32_t step) {
  if (step != kOptionStep && step != kAreaStep) return kNoRequest;
  return SendLocked(pContext, pDevice, iListType, iChannelIndex, true, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    if (step == kAreaStep) {
      // The record holds IMAGE_AREA_REGIONS rectangles: a larger count
      // would read past it.
      int32_t count = iOptions.regionCount < 0 ? 0 : iOptions.regionCount;
      // Together with the line above this keeps the count within 0 and IMAGE_AREA_REGIONS: -3 is
      // sent as 0, and IMAGE_AREA_REGIONS + 2 as IMAGE_AREA_REGIONS.
      if (count > IMAGE_AREA_REGIONS) count = IMAGE_AREA_REGIONS;
      return ipc->SetAreaCompensationRegions(count, &iOptions.region, CommAnswerQueue(), route, iSceneKind);
    }
    // The device's two option words choose the key variants.
    const int32_t* words = pDevice->GetDeviceConfig()->imageOptionWords;
    // The words are read at sending time, under the lock, and not when the task was made.
    return ipc->SetImageOption(&iOptions, iOptionKind, CommAnswerQueue(), route, iSceneKind, words[0], words[1]);
  });
}

int32_t IPCAppDeviceSetImageOptionTask::OnResponse(int32_t) {
  if (iErrorCode == IPC_OK) {
    // Either step stores the whole options record, not just the part its request carried.
    ImageExecutorTasksStoreLocked(pContext, [&] {
      if (pDevice->GetDeviceType() == IPC_KIND_CAMERA) {
        pDevice->SetImageOption(&iOptions);
        return;
      }
      IPCChannel* c = pDevice->GetChannelList()->FindChannel(iChannelIndex);
      // The channel is searched again because the lock was released since sending. If it is no
      // longer in the list, nothing is stored and the result stays a success.
      if (c != nullptr) memcpy(c->GetImageOptions(), &iOptions, sizeof(iOptions));
    });
  }
  return SetStep(-1);
}

int32_t IPCAppDeviceSetImageOptionTask::OnStop() {
  return PostResultFormatted(kImageSetSuccess, kImageSetFailure, kImageSetTimeout, -1, 0, 0, nullptr);
}

// One class serves both the get and the set: a null settings pointer makes it a get, and iSet
// remembers this for each step. Both walk through flicker first and frame rate second.
IPCAppDevMainsFrequencyTask::IPCAppDevMainsFrequencyTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         IPCDEVICE* device, int32_t listType,
                                                         const FlickerSettingInfo* settings)
    : IPCImageExecutorTask(outRequestId, context, device, listType, -1, kFlickerStep), iSet(settings != nullptr) {
  // A get starts from zeros and fills the record from the two answers. A set overwrites it with
  // the caller's copy.
  memset(&iSettings, 0, sizeof(iSettings));
  if (settings != nullptr) {
    iSettings = *settings;
    // The caller's text may fill its field with no end mark. The last byte is forced to zero
    // because the flicker text is later passed on as a plain pointer without a length.
    iSettings.flicker[sizeof(iSettings.flicker) - 1] = '\0';
  }
}

int32_t IPCAppDevMainsFrequencyTask::Send(int32_t step) {
  if (step != kFlickerStep && step != kFramerateStep) return kNoRequest;
  // These settings belong to the device and not to a channel, hence index -1 and the device route.
  return SendLocked(pContext, pDevice, iListType, -1, false, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    RecordQueue* q = CommAnswerQueue();
    if (step == kFlickerStep)
      return iSet ? ipc->SetImageFlicker(iSettings.flicker, q, route) : ipc->GetImageSwitchInfo(q, route);
    return iSet ? ipc->SetSensorFramerate(&iSettings, q, route) : ipc->GetVideoCommon(q, route);
  });
}

int32_t IPCAppDevMainsFrequencyTask::OnResponse(int32_t step) {
  // A failed flicker step ends the task here, so the frame rate is not asked for or set after it.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
  if (ipc == nullptr) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  int32_t code = 0;
  if (step == kFlickerStep) {
    // The get writes the flicker text into iSettings, where it waits for the frame rate step to
    // add its part. The set only checks the device's reply.
    code = iSet ? ipc->OnSetImageFlicker(iCommRequestId) : ipc->OnGetImageFlicker(iCommRequestId, iSettings.flicker);
  } else {
    code = iSet ? ipc->OnSetSensorFramerate(iCommRequestId) : ipc->OnGetSensorFramerate(iCommRequestId, &iSettings);
  }
  // The codes of both steps are joined by OR, so iSubCode is nonzero as soon as one of them is.
  // Since a nonzero code ends the task, at most one step adds bits.
  iSubCode |= code;
  if (code != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  if (step == kFlickerStep) return SetStep(kFramerateStep);
  // Reached only after both steps succeeded, so the record receives flicker and frame rate
  // together and not half of a change. For a get these are the values read, for a set the values
  // sent.
  ImageExecutorTasksStoreLocked(pContext, [&] { pDevice->SetMainsFrequency(&iSettings); });
  return SetStep(-1);
}

int32_t IPCAppDevMainsFrequencyTask::OnStop() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, -1, 0, 0, nullptr);
}

IPCAPPDEVICEGETLENSMASKTASK::IPCAPPDEVICEGETLENSMASKTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         IPCDEVICE* device, int32_t listType, int32_t channelIndex)
    : IPCImageExecutorTask(outRequestId, context, device, listType, channelIndex, kLensMaskStep) {}

int32_t IPCAPPDEVICEGETLENSMASKTASK::Send(int32_t step) {
  if (step != kLensMaskStep) return kNoRequest;
  return SendLocked(pContext, pDevice, iListType, iChannelIndex, true, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    // Kept for OnResponse, which needs the same route to find the answer. It is set inside the
    // callback because the route is worked out there, under the lock.
    route_ = route;
    return ipc->GetLensMask(CommAnswerQueue(), route);
  });
}

int32_t IPCAPPDEVICEGETLENSMASKTASK::OnResponse(int32_t) {
  if (iErrorCode == IPC_OK) {
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
    // The reader names the channel's section from the route it went by.
    iSubCode = ipc != nullptr ? ipc->OnGetLensMask(iCommRequestId, &iLensMask, route_) : IPC_ERR;
    // The reader's own code stays in iSubCode, while iErrorCode becomes the general failure that
    // OnStop reports.
    if (iSubCode != 0) iErrorCode = IPC_ERR;
  }
  return SetStep(-1);
}

int32_t IPCAPPDEVICEGETLENSMASKTASK::OnStop() {
  // The mask travels to the caller as a value of the result message; this task does not write it
  // to the device record.
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, 0, iLensMask, 0, nullptr);
}

IPCAppDeviceGetCoverRegionInfoTask::IPCAppDeviceGetCoverRegionInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                       IPCDEVICE* device, int32_t listType,
                                                                       int32_t channelIndex)
    : IPCImageExecutorTask(outRequestId, context, device, listType, channelIndex, kRegionsStep) {}

// The switch step is only reached for a recorder, by way of OnResponse. A camera's task ends after
// the regions request.
int32_t IPCAppDeviceGetCoverRegionInfoTask::Send(int32_t step) {
  if (step != kRegionsStep && step != kSwitchStep) return kNoRequest;
  return SendLocked(pContext, pDevice, iListType, iChannelIndex, true, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    return step == kRegionsStep ? ipc->GetCoverRegions(CommAnswerQueue(), route)
                                : ipc->GetCoverInfo(CommAnswerQueue(), route);
  });
}

int32_t IPCAppDeviceGetCoverRegionInfoTask::OnResponse(int32_t step) {
  int32_t status = 0;
  if (step == kRegionsStep) {
    // The answer is read whatever its result: the reader's code is the
    // task's.
    if (pContext->PeekCoverRegions(&status, pDevice, iCommRequestId, iChannelIndex) != IPC_OK &&
        iErrorCode == IPC_OK)
      iErrorCode = IPC_ERR;
    // Starts as false, so when the lock cannot be taken the task ends after the regions and does
    // not ask for the switch.
    bool recorder = false;
    ImageExecutorTasksStoreLocked(pContext, [&] { recorder = pDevice->GetDeviceType() == IPC_KIND_RECORDER; });
    // For a recorder whose regions were read, the step goes from kRegionsStep to kSwitchStep and
    // then to -1. For a camera, or after an error, it goes to -1 at once.
    return SetStep(recorder && iErrorCode == IPC_OK ? kSwitchStep : -1);
  }
  // An error code that is already set is kept; a reading failure only replaces IPC_OK.
  if (pContext->PeekCoverInfo(&status, pDevice, iCommRequestId, iChannelIndex) != 0 && iErrorCode == IPC_OK)
    iErrorCode = IPC_ERR;
  return SetStep(-1);
}

int32_t IPCAppDeviceGetCoverRegionInfoTask::OnStop() {
  // The three texts are numbered in a row: 678 for success, 679 for failure and 680 for time-out.
  return PostResultFormatted(kCoverGetSuccess, kCoverGetSuccess + 1, kCoverGetSuccess + 2, -1, 0, 0, nullptr);
}

IPCAppDeviceSetCoverRegionInfoTask::IPCAppDeviceSetCoverRegionInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                       IPCDEVICE* device, int32_t listType,
                                                                       int32_t channelIndex,
                                                                       const CoverRegionInfo& cover)
    : IPCImageExecutorTask(outRequestId, context, device, listType, channelIndex, kRegionsStep), iCover(cover) {
  // The record holds IMAGE_COVER_REGIONS rectangles: a larger count would
  // read past it.
  if (iCover.count < 0) iCover.count = 0;
  // Clamped in the task's own copy, so the count that is sent and the count stored later are the
  // same.
  if (iCover.count > IMAGE_COVER_REGIONS) iCover.count = IMAGE_COVER_REGIONS;
  // -1 stands for an unknown state. It remains when the device is null, the channel is not found
  // or the lock fails, and an enabled value of 0 or 1 then differs from it, so the switch is sent.
  int32_t current = -1;
  if (device != nullptr) {
    ImageExecutorTasksStoreLocked(context, [&] {
      const uint8_t* block = CoverBlock(device, channelIndex);
      // The block has the layout of CoverRegionInfo, as the store in OnResponse shows, and its
      // first four bytes are compared with the wanted switch state.
      if (block != nullptr) memcpy(&current, block, sizeof(current));
    });
  }
  // The base starts at kRegionsStep. With 0 recorded and 1 wanted the task begins at kSwitchStep
  // and goes on to the regions; with 1 recorded and 1 wanted the switch request is left out.
  if (current != iCover.enabled) SetStep(kSwitchStep);
}

int32_t IPCAppDeviceSetCoverRegionInfoTask::Send(int32_t step) {
  if (step != kSwitchStep && step != kRegionsStep) return kNoRequest;
  return SendLocked(pContext, pDevice, iListType, iChannelIndex, true, [&](QZWCOMMHLIPC* ipc, DeviceRoute route) {
    return step == kSwitchStep ? ipc->EnableCover(iCover.enabled, CommAnswerQueue(), route)
                               : ipc->SetCoverRegions(iCover.count, iCover.regions, CommAnswerQueue(), route);
  });
}

int32_t IPCAppDeviceSetCoverRegionInfoTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  // Nothing is stored yet: the switch and the regions enter the record together, after the regions
  // are accepted.
  if (step == kSwitchStep) return SetStep(kRegionsStep);
  ImageExecutorTasksStoreLocked(pContext, [&] {
    uint8_t* block = CoverBlock(pDevice, iChannelIndex);
    // Copies switch, count and rectangles in one go. The next set task compares its wanted state
    // with the value written here.
    if (block != nullptr) memcpy(block, &iCover, sizeof(iCover));
  });
  return SetStep(-1);
}

int32_t IPCAppDeviceSetCoverRegionInfoTask::OnStop() {
  // Texts 681, 682 and 683, in the same order as those of the get.
  return PostResultFormatted(kCoverSetSuccess, kCoverSetSuccess + 1, kCoverSetSuccess + 2, -1, 0, 0, nullptr);
}
