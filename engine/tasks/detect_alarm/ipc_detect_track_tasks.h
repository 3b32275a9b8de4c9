// Target tracking, the people filter of a detection and the sensor
// linkages of a multi-sensor camera: the handler tasks that read or switch
// them on a device and keep the device model in step. Each is a
// remote-device task (the base's send, 15 s wait, one re-login on an
// expired session, OnResponse only on success, one result).
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_blocks.h"
#include "engine/tasks/detect_alarm/ipc_detect_settings_tasks.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_task_base.h"

// The targets of the people filter: a bit each.
enum PeopleFilterTarget {
  PEOPLE_FILTER_MOTION = 1,
  PEOPLE_FILTER_LINE_CROSSING = 2,
  PEOPLE_FILTER_INTRUSION = 4,
  PEOPLE_FILTER_REGION_ENTRANCE = 8,
  PEOPLE_FILTER_REGION_EXITING = 16,
  PEOPLE_FILTER_TARGET_TRACK = 32,
};

// Texts of the tracking switch.
namespace tracktext {
const PtzResultTexts kSaveTracking = {250, 251, 252};
}  // namespace tracktext

// Switches people filtering of one target on or off: motion's filter, the
// filter of every stored line or area of that kind (sent again whole), or
// the tracking filter. A target with no stored areas, or another target,
// sends nothing and fails.
class IPCAppDevSetAIPeopleEnhanceOnTask : public IPCDetectDeviceTask {
 public:
  IPCAppDevSetAIPeopleEnhanceOnTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                    int32_t target, int32_t enabled);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t target;
  int32_t enabled;

 private:
  int32_t SendLines(QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route);
  int32_t SendAreas(int32_t areaKind, QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route);
};

// Switches one entry of a linkage table (kind 1 close-up, 2 stitching) on
// the device itself; the first stored entry of that number follows.
class IPCAppDevSetMultiSensorLinkageOnTask : public IPCDetectDeviceTask {
 public:
  IPCAppDevSetMultiSensorLinkageOnTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                       int32_t enabled, int32_t entry, int32_t linkageKind);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
  int32_t entry;
  int32_t linkageKind;
};

// Reads the tracking switch and its filters of the key's channel into the
// device model; the result carries the comm id.
class IPCAPPDEVICEGETTARGETTRACKSTATUSTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVICEGETTARGETTRACKSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

// Sets the tracking switch; the people filter goes with it only where the
// channel's AI capability offers tracking (bit 32), the vehicle filter off.
class IPCAPPDEVICESETTARGETTRACKSTATUSTASK : public IPCPtzRemoteTask {
 public:
  IPCAPPDEVICESETTARGETTRACKSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                       int32_t enabled, int32_t people);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
  int32_t people;

 private:
  int32_t peopleSent = 0;
};
