// The base of the PTZ family's handler tasks: one request to a channel of a
// listed device on one of the family's routes, one result with the task's
// three texts and its extras.
//
// Routes: device (the list's cloud choice, the channel id, the device kind
// as the forward value), forced (forward -1: the device answers for the
// channel itself), model (the task's key), ref channel (the key's channel)
// and device only (no channel, no forward). The route is made and the
// request queued under the device-list lock; the route used is kept, since
// it names the sections of the reply.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/tasks/ipc_base_device_task.h"

class QZWCOMMHLIPC;
struct RecordQueue;

enum PtzRouteKind { PTZ_ROUTE_DEVICE = 0, PTZ_ROUTE_FORCED, PTZ_ROUTE_MODEL, PTZ_ROUTE_REF_CHANNEL, PTZ_ROUTE_DEVICE_ONLY };

// What the result carries beside its text: nothing, the request's comm id
// (as the payload, llParam: the caller reads the reply with it), or the
// relay address of a request that went through the cloud.
enum PtzResultExtra { PTZ_EXTRA_NONE = 0, PTZ_EXTRA_COMM_ID, PTZ_EXTRA_RELAY };

struct PtzResultTexts {
  int32_t success;
  int32_t failure;
  int32_t timeout;
};

// The engine's message numbers the family reports with.
namespace ptztext {
const PtzResultTexts kGeneric = {537, 538, 540};
const PtzResultTexts kMotorCapability = {292, 293, 294};
const PtzResultTexts kMotorStatus = {295, 296, 297};
const PtzResultTexts kMotorConfig = {298, 299, 300};
const PtzResultTexts kMoveTo = {301, 302, 303};
const PtzResultTexts kMoveBy = {304, 305, 306};
const PtzResultTexts kMoveStep = {307, 308, 309};
const PtzResultTexts kStop = {310, 311, 312};
const PtzResultTexts kCalibrate = {316, 317, 318};
const PtzResultTexts kGetPreset = {319, 320, 321};
const PtzResultTexts kAddPreset = {322, 323, 324};
const PtzResultTexts kModifyPreset = {325, 326, 327};
const PtzResultTexts kDeletePreset = {328, 329, 330};
const PtzResultTexts kCall = {331, 332, 333};
// Tours have no texts of their own: reading, changing, removing and
// starting one report as the matching preset operation does. Adding one
// reports the generic texts: "Add preset successfully" would tell the user
// a preset was made.
const PtzResultTexts kGetTour = kGetPreset;
const PtzResultTexts kAddTour = kGeneric;
const PtzResultTexts kModifyTour = kModifyPreset;
const PtzResultTexts kRemoveTour = kDeletePreset;
const PtzResultTexts kOperateTour = kCall;
}  // namespace ptztext

class IPCPtzRemoteTask : public IPCBaseRemoteDeviceTask {
 public:
  IPCPtzRemoteTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                   const PtzResultTexts& texts, PtzResultExtra extra = PTZ_EXTRA_NONE);
  int32_t ReportResult() override;
  // Nothing to read by default.
  int32_t OnResponse() override { return 0; }

  int32_t GetChannelIndex() const { return channelIndex; }

 protected:
  // Queues the request send(ipc, queue, route) makes, under the device-list
  // lock, on the route of kind; its comm id, or IPC_ERR.
  template <typename Send>
  int32_t SendOn(PtzRouteKind kind, Send send) {
    QZWCOMMHLIPC* ipc = nullptr;
    RecordQueue* queue = nullptr;
    if (!BeginSend(kind, &ipc, &queue)) return IPC_ERR;
    int32_t commId = send(ipc, queue, sentRoute);
    EndSend();
    return commId;
  }
  // The lock for OnResponse's reads and writes of the record: true when taken.
  bool LockList();
  void UnlockList();

  int32_t channelIndex;
  PtzResultTexts texts;
  PtzResultExtra extra;
  DeviceRoute sentRoute{};
  int32_t passthroughId = -1;  // the cloud's request when the route went through it

 private:
  bool BeginSend(PtzRouteKind kind, QZWCOMMHLIPC** ipc, RecordQueue** queue);
  void EndSend();
  bool locked = false;
};
