// The PTZ and motor movement tasks of a device channel, and the motor
// capability, status and speed settings, calibration, 3D positioning, park
// and the panorama close-up move. A PTZ device (IsSupportPTZPrivate) gets
// the "ptz" module's float commands, any other the "motor" module's.
//
// Moves, stop, zoom and calibration are posted with re-login off (the
// request functions switch it): a move that finds the session gone ends
// with that error instead of moving after a login.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_task_base.h"

// By x, y degrees (relative move); the relay address of a cloud-list
// device's answer goes with the result.
class IPCAPPDEVMOTORMOVEBYTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVMOTORMOVEBYTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                           int32_t x, int32_t y);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t x, y;
};

// One step: direction 0, 90, 180 or 270 (PTZ: pan +, tilt +, pan -, tilt -
// at speed / 7; any other direction moves nothing), duration the PTZ
// move's time-out.
class IPCAPPDEVMOTORMOVESTEPTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVMOTORMOVESTEPTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                             int32_t channelIndex, int32_t direction, int32_t duration, int32_t speed);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t direction, duration, speed;
};

// To x, y degrees (absolute move).
class IPCAPPDEVMOTORMOVETOTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVMOTORMOVETOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                           int32_t x, int32_t y);
  int32_t Send() override;
  int32_t x, y;
};

class IPCAPPDEVMOTORSTOPTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVMOTORSTOPTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex);
  int32_t Send() override;
};

// Zoom at a signed speed; PTZ devices only.
class IPCAPPDEVMOTORZOOMTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVMOTORZOOMTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                         int32_t zoomSpeed);
  int32_t Send() override;
  int32_t zoomSpeed;
};

class IPCAPPGETDEVMOTORCAPABILITYTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPGETDEVMOTORCAPABILITYTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPGETDEVMOTORSTATUSTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPGETDEVMOTORSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                              int32_t channelIndex);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPSETDEVMOTORCONFIGTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPSETDEVMOTORCONFIGTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                              int32_t channelIndex, int32_t xSpeed, int32_t ySpeed, int32_t sustain);
  int32_t Send() override;
  int32_t xSpeed, ySpeed, sustain;
};

class IPCAPPDEVMANUALCALIBRATETASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVMANUALCALIBRATETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                               int32_t channelIndex);
  int32_t Send() override;
};

class IPCAPPDEVDO3DPOSITIONTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVDO3DPOSITIONTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                            const QZWPosition3D_s& rect);
  int32_t Send() override;
  QZWPosition3D_s rect;
};

class IPCAppDevSetPanoramaCloseUpAbsoluteMoveTask : public IPCPtzRemoteTask {
 public:
  IPCAppDevSetPanoramaCloseUpAbsoluteMoveTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                              int32_t channel, int32_t x, int32_t y);
  int32_t Send() override;
  int32_t channel, positionX, positionY;
};

class IPCAPPDEVGETPARKTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVGETPARKTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPDEVSETPARKTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVSETPARKTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channelIndex,
                       const ParkConfigInfo& park);
  int32_t Send() override;
  int32_t OnResponse() override;
  ParkConfigInfo park;
};
