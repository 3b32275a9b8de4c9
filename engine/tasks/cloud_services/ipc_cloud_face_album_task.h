// IPCCloudGetCloudFaceAlbumComparisonInfoTask gathers the whole face-album
// picture of a camera whose faces the cloud keeps, in four steps:
//
//   10 getComparisonType on the face-album service: the comparison type
//      that raises the visit alarm, into the cloud-service context;
//   11 the camera's face group of that list (the white group for type 0,
//      else the first black one), into the device record's face-group
//      block under the device-list lock;
//   12 the reload of comparison list 1 from the face-album service into the
//      cloud-service context, by its own task (pages of 50), whose result
//      this one waits for on internal-appout;
//   13 the same for list 0.
//
// The device is found when the task is made; without one the task ends
// after step 10 with its result: the type is stored, neither the group nor
// the lists are read. An unreadable comparison-type or group answer ends
// the task with IPC_ERR; a failed step or sub-task with its own result, and
// what earlier steps stored stays. A cancel or the end of the lifetime also
// withdraws a list task still running, so that no result of it is left
// behind.
//
// Result on appout: kind -1, texts 537, 538, 540.
//
// Threads: the executor thread; the device record is read and written under
// the device-list lock, the context's setters take its lock.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_id.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

class IPCCloudGetCloudFaceAlbumComparisonInfoTask : public IPCCloudServiceBaseExecutorTask {
 public:
  enum Step { kComparisonType = 10, kFaceGroup = 11, kBlackList = 12, kWhiteList = 13 };

  // device: the camera's id in its list; its channel (0 when negative) is
  // the channel the cloud names the camera by.
  IPCCloudGetCloudFaceAlbumComparisonInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                              const char* cloudDeviceId, const IPCDeviceId& device);

  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
  int32_t Cancel() override;

 private:
  int32_t SendFaceGroup();
  int32_t PostListTask(int32_t comparisonType);
  void WithdrawListTask();

  int32_t groupWhite = 0;  // the group step's flag, for its answer
  bool listTaskPending = false;
};
