// Executor tasks of a camera's face comparison: the settings of one face
// group with the faces of both lists, the alarm source with everything that
// depends on it, and the family and stranger galleries. Steps from 11 on;
// each sends one device request on the device-only route (or, for what the
// cloud keeps, a cloud request or a cloud sub-task), reads its answer and
// stores it under the device-list lock; a failed answer ends the task
// with its own result (texts 537, 538, 540), and what earlier steps stored
// stays.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

class QZWCOMMHLIPC;

class IPCGalleryExecutorTask : public IPCSimpleBaseExecutorTask {
 public:
  using IPCSimpleBaseExecutorTask::IPCSimpleBaseExecutorTask;
  int32_t OnStart() override;
  int32_t OnStop() override;

 protected:
  // The request built by build on the device-only route, under the lock.
  template <typename Build>
  int32_t SendWith(Build build);
  // The group settings of the answer into the device (-1 when unreadable).
  int32_t StoreGroupInfo(int32_t white);
  // The faces of a list answer into list A (black) or B (white).
  int32_t StoreFaces(int32_t white);
  // Ends the task when the answer failed; true when it may go on.
  bool Answered();
};

// white non-zero reads the white group; 0 the black one. A camera whose
// alarms come from the cloud keeps its faces there: only the settings.
class IPCAPPDevGetFaceComparisonGroupInfoTask : public IPCGalleryExecutorTask {
 public:
  using IPCGalleryExecutorTask::IPCGalleryExecutorTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t white = 0;
};

// Sets the alarm source, then reloads what depends on it. For the camera
// (0): the comparison status, the group of the camera's mode and the two
// lists from the camera. For the cloud (any other): the comparison type of
// the camera's cloud face service into the cloud-service context, the
// group of the list that does not raise the visit alarm from the camera,
// and the two comparison lists from the cloud (list 1, then 0), each by a
// sub-task whose result is waited for.
class IPCAPPDevSetFaceComparisonAlarmSourceTask : public IPCGalleryExecutorTask {
 public:
  using IPCGalleryExecutorTask::IPCGalleryExecutorTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t channel = -1;
  int32_t alarmSource = 0;

 private:
  // The cloud's steps: its comparison-type request, or a list's sub-task.
  int32_t SendCloud(int32_t step);
  // The channel the cloud names the camera's by (0 for a camera's -1).
  int32_t CloudChannel() const;

  int32_t groupWhite = 0;  // the group step's flag, for its answer
  char acCloudDeviceId[IPC_SERVICE_TASK_DEVICE_ID_BYTES] = {};
};

// The family faces (paged when the camera reported its maximum), then the
// strangers, each read and checked; the result's payload is the number of
// family faces in its low 32 bits and of strangers in its high ones.
class IPCAPPDevGetAllFaceListTask : public IPCGalleryExecutorTask {
 public:
  using IPCGalleryExecutorTask::IPCGalleryExecutorTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
  int32_t familyCount = 0;
  int32_t strangerCount = 0;
};
