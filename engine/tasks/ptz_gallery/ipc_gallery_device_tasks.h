// Handler tasks of a camera's galleries: the face gallery switches and face
// lists, face comparison (status, group settings, adding and deleting
// faces), the people gallery switch, the heat map and its switch, and the
// passenger-counting line. Each sends one request through the device's
// request object on the device-only route, waits for it (one re-login on an
// expired session, IPCBaseRemoteDeviceTask) and posts one result: texts 537,
// 538, 540 unless the class says otherwise. The device model is written
// under the device-list lock.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_gallery_records.h"
#include "engine/tasks/ipc_base_device_task.h"

// What every gallery task shares: the request object and route, and the
// model writes under the lock.
class IPCGalleryDeviceTask : public IPCBaseRemoteDeviceTask {
 public:
  using IPCBaseRemoteDeviceTask::IPCBaseRemoteDeviceTask;
  // A request whose answer changes nothing reports the device's code.
  int32_t OnResponse() override { return iErrorCode; }

 protected:
  // Builds a request with the device's request object on the device-only
  // route (under the lock); the comm id, or IPC_ERR.
  template <typename Build>
  int32_t SendWith(Build build);
  // Runs f under the device-list lock (without a list, as it is).
  template <typename F>
  void UnderLock(F f);
  QZWCOMMHLIPC* Requests();
  DeviceRoute Route();
  bool Answered() const { return iErrorCode == IPC_OK; }
};

template <typename F>
inline void IPCGalleryDeviceTask::UnderLock(F f) {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  bool locked = list != nullptr && list->Lock() == 0;
  f();
  if (locked) list->Unlock();
}

template <typename Build>
inline int32_t IPCGalleryDeviceTask::SendWith(Build build) {
  int32_t id = IPC_ERR;
  UnderLock([&] {
    QZWCOMMHLIPC* ipc = Requests();
    if (ipc != nullptr) id = build(ipc, pContext->GetCommOutQueue(1), Route());
  });
  return id;
}

class IPCAPPDevGetFaceGallerySwitchTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPDevSetFaceGallerySwitchTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t kind = 0;  // 0 the gallery's own switch, 1 the cloud's
  int32_t value = 0;
};

// The family faces (paged when the camera reported its family-face
// maximum): the result's payload is how many the device listed.
class IPCAPPDevGetFaceGalleryFamilyFaceListTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;
  int32_t faceCount = 0;
};

class IPCAPPDevGetFaceGalleryStrangeFaceListTask : public IPCAPPDevGetFaceGalleryFamilyFaceListTask {
 public:
  using IPCAPPDevGetFaceGalleryFamilyFaceListTask::IPCAPPDevGetFaceGalleryFamilyFaceListTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t startIndex = 0;
  int32_t endIndex = 0;
};

class IPCAPPDevGetFaceComparisonStatusTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPDevSetFaceComparisonStatusTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t kind = 0;  // 1 the switch, 0 the mode
  int32_t enabled = 0;
  int32_t mode = 0;
};

// kind 1 on a camera with message-push linkage: the group's push switch;
// otherwise the sound and light alarms. The model keeps what was sent.
class IPCAPPDevSetFaceComparisonGroupConfigTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t white = 0;
  int32_t kind = 0;
  int32_t msgPushEnabled = 0;
  int32_t soundAlarmEnabled = 0;
  int32_t lightAlarmEnabled = 0;

 private:
  int32_t sentPush_ = 0;  // which request went out
};

// Adds faces to a comparison list; on success the list is read back into
// the device model.
class IPCAPPDevAddFaceComparisonTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  char name[QZW_GALLERY_TEXT_SIZE] = {};
  char age[4] = {};
  char gender[QZW_GALLERY_TEXT_SIZE] = {};
  int32_t white = 0;
  int32_t forceAdd = 0;
  int32_t count = 0;
  int32_t numbers[QZW_GALLERY_MAX_FACES] = {};
  int32_t family[QZW_GALLERY_MAX_FACES] = {};
};

class IPCAPPDevDeleteFaceComparisonTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t white = 0;
  int32_t count = 0;
  int32_t numbers[QZW_GALLERY_MAX_FACES] = {};
};

class IPCAPPDevSetPeopleGallerySwitchTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled = 0;
};

// The polling of a camera with a screen: its switch and interval.
class IPCAppDevSetPollingConfigTask : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled = 0;
  int32_t interval = 0;
};

// One period's heat map of a channel. A map whose sides are not within
// QZW_GALLERY_HEATMAP_MAX_SIDE or whose cells pass
// QZW_GALLERY_HEATMAP_MAX_VALUES is refused (-1) before anything is
// allocated; a period without values ends with -128. The values are kept
// in the context for TakeHeatmap; the result's payload is the height in
// its high 32 bits and the width in its low 32 bits.
class IPCAPPDEVICEGETHEATMAPINFOTASK : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  static constexpr int32_t kNoValues = -128;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;
  int32_t channelIndex = -1;
  int64_t startTime = 0;  // seconds
  int64_t endTime = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The heat-map switch of the task's channel: texts 358, 359, 360.
class IPCAPPDEVSETHEATMAPSWITCHSTATUSTASK : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;
  int32_t enabled = 0;
};

class IPCAPPDEVSETPASSENGERFLOWSETTINGTASK : public IPCGalleryDeviceTask {
 public:
  using IPCGalleryDeviceTask::IPCGalleryDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  QZWPassengerFlowSetting_s setting = {};
};
