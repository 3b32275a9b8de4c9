// The PTZ and motor movement tasks.
#include "engine/tasks/ptz_gallery/ipc_ptz_move_tasks.h"

#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_rules.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Turns each movement or settings task into one request to the device. A constructor keeps the
// arguments, Send() hands SendOn a lambda that picks and issues the command on the route it is
// given, and OnResponse(), where a task has one, deals with the answer. Answers are looked up by
// iCommRequestId and sentRoute, so they can be read only after the send. The motor capability,
// motor status and sent park settings are stored on the device model between LockList() and
// UnlockList(). kNo fills the arguments that a PTZ move leaves open.
const float kNo = QZW_PTZ_NOT_GIVEN;
// The device-list type of the cloud list: its answers came through the cloud.
const int32_t kCloudList = 0;
// A zoom speed of 7 is the device's full speed.
const double kSpeedSteps = 7.0;
// The result of a zoom asked of a device without PTZ.
const int32_t kNotSupported = -14;

// Reads device without a null check, so it is called only inside the Send() lambdas. Movement,
// stop, zoom and calibration ask it for the command family; the settings and queries do not.
bool IsPtz(IPCDEVICE* device, int32_t channelIndex) { return device->IsSupportPTZPrivate(1, channelIndex) != 0; }

}  // namespace

// PTZ_EXTRA_RELAY is passed by just the two tasks, this one and the step move, whose OnResponse()
// fetches the peer address.
IPCAPPDEVMOTORMOVEBYTASK::IPCAPPDEVMOTORMOVEBYTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const DeviceRef& ref, int32_t channelIndex, int32_t x, int32_t y)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kMoveBy, PTZ_EXTRA_RELAY), x(x), y(y) {}

int32_t IPCAPPDEVMOTORMOVEBYTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // The motor command takes the degrees as they are and needs no capability; both branches fill
    // passthroughId for OnResponse().
    if (!IsPtz(device, channelIndex)) return ipc->MotorMove(x, y, q, r, &passthroughId);
    const PTZCapabilityInfo* cap = device->GetPTZCapability(channelIndex);
    // Without a capability record the degrees cannot be converted, so the task fails here and no
    // move is sent. The cast gives this return the same type as the others, which a lambda without
    // a stated return type requires.
    if (cap == nullptr || cap->relative_move_supported == 0) return (int)IPC_ERR;
    float pan = 0, tilt = 0;
    PtzDegreesToUnits(x, y, cap, &pan, &tilt);
    return ipc->PTZRelativeMove(pan, tilt, kNo, kNo, kNo, kNo, q, r, &passthroughId);
  });
}

// Does not look at iErrorCode, so the address is fetched for a failed move as well. It needs a
// cloud-list device, a cloud comm object and a positive passthroughId; if one is lacking, the step
// is skipped and the result stays as it was.
int32_t IPCAPPDEVMOTORMOVEBYTASK::OnResponse() {
  QZWCOMMHLIPC* ipc = device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
  if (deviceRef.iListType == kCloudList && ipc != nullptr && ipc->GetCloudComm() != nullptr && passthroughId > 0)
    FetchPeerIpFromComm(ipc->GetCloudComm(), passthroughId);
  return 0;
}

IPCAPPDEVMOTORMOVESTEPTASK::IPCAPPDEVMOTORMOVESTEPTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       const DeviceRef& ref, int32_t channelIndex, int32_t direction,
                                                       int32_t duration, int32_t speed)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kMoveStep, PTZ_EXTRA_RELAY),
      direction(direction),
      duration(duration),
      speed(speed) {}

int32_t IPCAPPDEVMOTORMOVESTEPTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // The motor step knows only a direction; speed and duration count for PTZ devices alone.
    if (!IsPtz(device, channelIndex)) return ipc->MotorMoveStep(direction, q, r, &passthroughId);
    // kSpeedSteps is a double, which keeps the fraction: speed 3 gives about 0.43, where an
    // integer division would give 0.
    float v = (float)(speed / kSpeedSteps);
    // The axis that does not move stays not given rather than 0. Direction 270 at speed 7 leaves
    // pan at kNo and sets tilt to -1.0.
    float pan = kNo, tilt = kNo;
    switch (direction) {
      case 0: pan = v; break;
      case 90: tilt = v; break;
      case 180: pan = -v; break;
      case 270: tilt = -v; break;
      // The request still goes out, with both axes not given.
      default: break;
    }
    return ipc->PTZContinuousMove(pan, tilt, kNo, duration, q, r, &passthroughId);
  });
}

// Works as in the move by degrees: the address is looked up with the passthroughId that either
// branch of Send() filled.
int32_t IPCAPPDEVMOTORMOVESTEPTASK::OnResponse() {
  QZWCOMMHLIPC* ipc = device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
  if (deviceRef.iListType == kCloudList && ipc != nullptr && ipc->GetCloudComm() != nullptr && passthroughId > 0)
    FetchPeerIpFromComm(ipc->GetCloudComm(), passthroughId);
  return 0;
}

IPCAPPDEVMOTORMOVETOTASK::IPCAPPDEVMOTORMOVETOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const DeviceRef& ref, int32_t channelIndex, int32_t x, int32_t y)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kMoveTo), x(x), y(y) {}

int32_t IPCAPPDEVMOTORMOVETOTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    if (!IsPtz(device, channelIndex)) return ipc->MotorMoveTo(x, y, q, r);
    const PTZCapabilityInfo* cap = device->GetPTZCapability(channelIndex);
    // Absolute and relative moves have separate support flags, so a device may accept one and be
    // refused here for the other.
    if (cap == nullptr || cap->absolute_move_supported == 0) return (int)IPC_ERR;
    float pan = 0, tilt = 0;
    PtzDegreesToUnits(x, y, cap, &pan, &tilt);
    return ipc->PTZAbsoluteMove(pan, tilt, kNo, kNo, kNo, kNo, q, r);
  });
}

IPCAPPDEVMOTORSTOPTASK::IPCAPPDEVMOTORSTOPTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                               int32_t channelIndex)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kStop) {}

int32_t IPCAPPDEVMOTORSTOPTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return IsPtz(device, channelIndex) ? ipc->PTZStop(1, 1, 1, q, r) : ipc->MotorStop(q, r);
  });
}

IPCAPPDEVMOTORZOOMTASK::IPCAPPDEVMOTORZOOMTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                               int32_t channelIndex, int32_t zoomSpeed)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kGeneric), zoomSpeed(zoomSpeed) {}

int32_t IPCAPPDEVMOTORZOOMTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // There is no motor command to fall back on, so the error is returned without sending a
    // request.
    if (!IsPtz(device, channelIndex)) return kNotSupported;
    // Scales to four times the step move's range and keeps the sign: 7 gives 4.0, -7 gives -4.0
    // and 1 about 0.57. The 4.0 makes the whole product floating point. No passthroughId is asked
    // for, as this task fetches no peer address.
    return ipc->PTZContinuousMove(kNo, kNo, (float)(4.0 * zoomSpeed / kSpeedSteps), -1, q, r, nullptr);
  });
}

// Has no channel argument of its own: the channel comes from the device reference, and
// OnResponse() stores the answer under that same channel.
IPCAPPGETDEVMOTORCAPABILITYTASK::IPCAPPGETDEVMOTORCAPABILITYTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 const DeviceRef& ref)
    : IPCPtzRemoteTask(outRequestId, context, ref, ref.iChannel, ptztext::kMotorCapability) {}

int32_t IPCAPPGETDEVMOTORCAPABILITYTASK::Send() {
  return SendOn(PTZ_ROUTE_REF_CHANNEL,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->MotorGetCapability(q, r); });
}

int32_t IPCAPPGETDEVMOTORCAPABILITYTASK::OnResponse() {
  if (iErrorCode != 0) return 0;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  MotorCapabilityInfo cap;
  memset(&cap, 0, sizeof(cap));
  // The answer is read into a local copy first, so the list lock is held only for the store. The
  // route must be the one used for sending, hence sentRoute.
  if (ipc == nullptr || ipc->OnMotorGetCapability(iCommRequestId, &cap, sentRoute.channel, sentRoute.nvrForward) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Failed to peek motor capability\n");
    iErrorCode = IPC_ERR;
    return 0;
  }
  // Without the lock nothing is stored, and UnlockList() must not be called.
  if (!LockList()) return 0;
  // A multi-sensor device keeps a capability for each channel, any other a single one for the
  // device. A channel that is no longer in the list is skipped and the answer dropped.
  if (device->IsMultiSensor() != 0) {
    IPCChannel* c = device->GetChannelList()->FindChannel(deviceRef.iChannel);
    if (c != nullptr) *c->GetMotorCapability() = cap;
  } else {
    *device->GetMotorCapability() = cap;
  }
  UnlockList();
  return 0;
}

IPCAPPGETDEVMOTORSTATUSTASK::IPCAPPGETDEVMOTORSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref, int32_t channelIndex)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kMotorStatus) {}

int32_t IPCAPPGETDEVMOTORSTATUSTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->MotorGetStatus(q, r); });
}

// Follows the capability answer: a failed request is left alone, an unreadable answer becomes
// IPC_ERR, and the lock is taken only once the status has been read.
int32_t IPCAPPGETDEVMOTORSTATUSTASK::OnResponse() {
  if (iErrorCode != 0) return 0;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  MotorStatusInfo status;
  memset(&status, 0, sizeof(status));
  if (ipc == nullptr || ipc->OnMotorGetStatus(iCommRequestId, &status, sentRoute) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Failed to peek motor status\n");
    iErrorCode = IPC_ERR;
    return 0;
  }
  if (!LockList()) return 0;
  device->SetMotorStatus(&status);
  UnlockList();
  return 0;
}

IPCAPPSETDEVMOTORCONFIGTASK::IPCAPPSETDEVMOTORCONFIGTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref, int32_t channelIndex, int32_t xSpeed,
                                                         int32_t ySpeed, int32_t sustain)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kMotorConfig),
      xSpeed(xSpeed),
      ySpeed(ySpeed),
      sustain(sustain) {}

// Sends the motor command without asking IsPtz(), so a PTZ device gets the same one.
int32_t IPCAPPSETDEVMOTORCONFIGTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->MotorSetConfig(xSpeed, ySpeed, sustain, q, r);
  });
}

IPCAPPDEVMANUALCALIBRATETASK::IPCAPPDEVMANUALCALIBRATETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref, int32_t channelIndex)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kCalibrate) {}

int32_t IPCAPPDEVMANUALCALIBRATETASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return IsPtz(device, channelIndex) ? ipc->PTZManualCali(q, r) : ipc->ManualCali(q, r);
  });
}

// Keeps its own copy of rect, because Send() passes its address later, when the caller's may be
// gone.
IPCAPPDEVDO3DPOSITIONTASK::IPCAPPDEVDO3DPOSITIONTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     const DeviceRef& ref, int32_t channelIndex,
                                                     const QZWPosition3D_s& rect)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kCall), rect(rect) {}

int32_t IPCAPPDEVDO3DPOSITIONTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->DoPosition3D(&rect, q, r); });
}

// The base gets -1 as its channel index; the real channel is kept in the task and travels as an
// argument of the command, while the route is asked for the device only.
IPCAppDevSetPanoramaCloseUpAbsoluteMoveTask::IPCAppDevSetPanoramaCloseUpAbsoluteMoveTask(
    uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channel, int32_t x, int32_t y)
    : IPCPtzRemoteTask(outRequestId, context, ref, -1, ptztext::kGeneric), channel(channel), positionX(x), positionY(y) {}

int32_t IPCAppDevSetPanoramaCloseUpAbsoluteMoveTask::Send() {
  return SendOn(PTZ_ROUTE_DEVICE_ONLY, [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->PanoramaCloseUpAbsoluteMove(channel, positionX, positionY, q, r);
  });
}

IPCAPPDEVGETPARKTASK::IPCAPPDEVGETPARKTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                           int32_t channelIndex)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kGeneric) {}

int32_t IPCAPPDEVGETPARKTASK::Send() {
  return SendOn(PTZ_ROUTE_DEVICE,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetParkConfig(q, r); });
}

int32_t IPCAPPDEVGETPARKTASK::OnResponse() {
  if (iErrorCode != 0) return 0;
  // What the peek returns goes into iSubCode; iErrorCode stays 0.
  iSubCode = pContext->PeekParkConfig(device, channelIndex, iCommRequestId, sentRoute);
  return 0;
}

IPCAPPDEVSETPARKTASK::IPCAPPDEVSETPARKTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                           int32_t channelIndex, const ParkConfigInfo& park)
    : IPCPtzRemoteTask(outRequestId, context, ref, channelIndex, ptztext::kGeneric), park(park) {
  // Ends the text inside the array even if the caller filled it to the last byte; such a text
  // loses its last character.
  this->park.actionMode[sizeof(this->park.actionMode) - 1] = '\0';
}

int32_t IPCAPPDEVSETPARKTASK::Send() {
  return SendOn(PTZ_ROUTE_FORCED,
                [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->SetParkConfig(&park, q, r); });
}

int32_t IPCAPPDEVSETPARKTASK::OnResponse() {
  // The lock is tried only after a success, so a refused change leaves the engine's settings as
  // they were.
  if (iErrorCode != 0 || !LockList()) return 0;
  // Stores the values that were sent; nothing is read from the answer.
  device->SetParkConfig(&park);
  UnlockList();
  return 0;
}
