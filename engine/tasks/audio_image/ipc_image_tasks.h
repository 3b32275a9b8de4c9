// The handler tasks that change or read one picture, stream or display
// setting of one device: the image switches, night vision, wide dynamic
// range, the lens mask, the status light, the OSD, the video streams and a
// display's screen saver.
//
// Each sends one request on the route of its device and channel, waits for
// the answer (one re-login and one resend on an expired session, the
// base's), stores what the device took under the device-list lock, and
// posts exactly one result with its own texts. A set the device refuses,
// or an answer that does not parse, leaves the model as it was. Send never
// returns a code stored by an earlier pass: a resend after the re-login
// builds its request again.
//
// Threads: the handler thread only.
#pragma once
#include <stdint.h>
#include <string.h>

#include "engine/device/device_route.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "engine/tasks/ipc_base_device_task.h"

class QZWCOMMHLIPC;
class IPCChannel;
struct RecordQueue;

// The common part: the texts of the three outcomes, the request object and
// the routes of the task's device.
class IPCImageDeviceTask : public IPCBaseRemoteDeviceTask {
 public:
  IPCImageDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t successText,
                     int32_t failureText, int32_t timeoutText);
  int32_t ReportResult() override;

 protected:
  // The device's request object; null when it has none.
  QZWCOMMHLIPC* Requests() const;
  // The route of the device and deviceRef's channel (its id and the
  // device kind as the forward value).
  DeviceRoute ChannelRoute() const;
  // The device itself on its list's route.
  DeviceRoute DeviceOnlyRoute() const;
  RecordQueue* Answers() const;
  // The device kind, read under the device-list lock (-1 when it cannot be
  // taken).
  int32_t Kind();
  // After a good answer: store() under the device-list lock. Nothing for an
  // error code (the device refused, or no answer): the model stays.
  template <typename Store>
  int32_t StoreAnswer(Store store) {
    if (iErrorCode != IPC_OK || !Lock()) return iErrorCode;
    store();
    Unlock();
    return IPC_OK;
  }
  // The same for an edit of the image-switch block of deviceRef's channel.
  template <typename Edit>
  int32_t EditSwitchBlock(Edit edit) {
    return StoreAnswer([&] {
      ImageSwitchConfig* block = device->GetImageSwitchBlock(deviceRef.iChannel);
      if (block == nullptr) return;
      ImageSwitchInfo s;
      memcpy(&s, block, sizeof(s));
      edit(&s);
      memcpy(block, &s, sizeof(s));
    });
  }
  bool Lock();
  void Unlock();

 private:
  int32_t successText_, failureText_, timeoutText_;
};

// The engine's texts of the outcomes, by setting.
enum ImageTaskText {
  IMAGE_TEXT_SWITCH_GET = 334,      // then its failure and time-out texts
  IMAGE_TEXT_SWITCH_SET = 337,
  IMAGE_TEXT_NIGHT_VISION = 271,
  IMAGE_TEXT_WIDE_DYNAMIC = 343,
  IMAGE_TEXT_LENS_MASK = 313,
  IMAGE_TEXT_WHITE_LAMP = 340,
  IMAGE_TEXT_LED = 247,
  IMAGE_TEXT_STREAM_SET = 654,
  IMAGE_TEXT_OSD_GET = 657,
  IMAGE_TEXT_OSD_SET = 660,
  IMAGE_TEXT_IMAGE_OPTION_GET = 672,
};

// A task with the three consecutive texts from first.
template <int32_t First>
class IPCImageTextTask : public IPCImageDeviceTask {
 public:
  IPCImageTextTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref)
      : IPCImageDeviceTask(outRequestId, context, ref, First, First + 1, First + 2) {}
};

class IPCAPPDEVGETIMAGESWITCHTASK : public IPCImageTextTask<IMAGE_TEXT_SWITCH_GET> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
};

// Asks for the scene's area list too where the module document has the custom
// area compensation.
class IPCAppDevGetImageOptonTask : public IPCImageTextTask<IMAGE_TEXT_IMAGE_OPTION_GET> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t sceneKind = 0;
};

class IPCAPPDEVSETIMAGESWITCHTASK : public IPCImageTextTask<IMAGE_TEXT_SWITCH_SET> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t flags = 0;  // bit 1 the flip, bit 2 the rotation
  int32_t flipType = 0;
  int32_t rotateType = 0;
};

class IPCAppDevSetImageAllSwicthTask : public IPCImageTextTask<IMAGE_TEXT_SWITCH_SET> {
 public:
  IPCAppDevSetImageAllSwicthTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                 const ImageSwitchInfo& settings);
  int32_t Send() override;
  int32_t OnResponse() override;
  ImageSwitchInfo settings;
};

class IPCAPPDEVSETNIGHTVISIONTYPETASK : public IPCImageTextTask<IMAGE_TEXT_NIGHT_VISION> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t mode = 0;
};

class IPCAPPDEVSETWIDEDYNAMICTASK : public IPCImageTextTask<IMAGE_TEXT_WIDE_DYNAMIC> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t value = 0;
  int32_t gain = 0;

 private:
  int32_t coexistence_ = 0;  // as the request was built
};

// Changes nothing in the model: the device keeps the mask.
class IPCAPPDEVSETLENSMASKTASK : public IPCImageTextTask<IMAGE_TEXT_LENS_MASK> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override { return IPC_OK; }
  int32_t enabled = 0;
  int32_t channelIndex = -1;
};

// The white light's brightness. A channel with the smart white lamp takes
// the mode (and, in manual mode 2, the level) into the general settings;
// any other keeps the level in its image-switch block. Which of the two is
// decided once, when the request is built, so the model records what the
// device was told.
class IPCAPPDEVSETWHITELAMPLEVELTASK : public IPCImageTextTask<IMAGE_TEXT_WHITE_LAMP> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t mode = 0;
  int32_t level = 0;

 private:
  int32_t smartPath_ = 0;  // as the request was built
};

// The device's status LED, kept in the general settings.
class IPCAPPDEVICESETLEDSTATUSTASK : public IPCImageTextTask<IMAGE_TEXT_LED> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled = 0;
};

class IPCAppGetVideoOSDInfoTask : public IPCImageTextTask<IMAGE_TEXT_OSD_GET> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t channelIndex = 0;
  int32_t selector = 0;  // handed to the reader
};

// On a recorder's channel the first label's text becomes the channel's
// name and its display name ("Channel <n>-<text>").
class IPCAppSetVideoOSDInfoTask : public IPCImageTextTask<IMAGE_TEXT_OSD_SET> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t channelIndex = 0;
  int32_t labelCount = 0;
  VideoOSDInfo settings{};
};

class IPCAppSetVideoStreamInfoTask : public IPCImageTextTask<IMAGE_TEXT_STREAM_SET> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t channelIndex = 0;
  VideoStreamInfo mainStream{};
  VideoStreamInfo minorStream{};
};

// A key frame at once on one stream of the device; nothing is stored.
class IPCAppSetVideoForceIframeTask : public IPCImageDeviceTask {
 public:
  IPCAppSetVideoForceIframeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override { return iErrorCode; }
  char streamType[IMAGE_STREAM_TYPE_SIZE] = {};
};

// The scene-mode list flag of deviceRef's channel (the switch read's texts).
class IPCAppDevGetImageCapabilityTask : public IPCImageTextTask<IMAGE_TEXT_SWITCH_GET> {
 public:
  using IPCImageTextTask::IPCImageTextTask;
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAppDevGetVideoInfoTask : public IPCImageDeviceTask {
 public:
  IPCAppDevGetVideoInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

