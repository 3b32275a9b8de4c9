// Executor tasks of a camera's face comparison: the settings of one face
// group with the faces of both lists, the alarm source with everything that
// depends on it, and the family and stranger galleries. Steps from 11 on;
// each sends one device request on the device-only route, reads its answer
// and stores it under the device-list lock; a failed answer ends the task
// with its own result (texts 537, 538, 540), and what earlier steps stored
// stays.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"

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

// Sets the alarm source; for the camera (0) it then reads the comparison
// status, the group of the camera's mode and the two lists. The cloud
// source's reload goes through the cloud face service, which this engine
// does not speak: that path ends with IPC_ERR_NETWORK after the source was
// set and stored.
class IPCAPPDevSetFaceComparisonAlarmSourceTask : public IPCGalleryExecutorTask {
 public:
  using IPCGalleryExecutorTask::IPCGalleryExecutorTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t channel = -1;
  int32_t alarmSource = 0;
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
