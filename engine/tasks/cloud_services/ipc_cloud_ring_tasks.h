// The ring-history tasks of a doorbell channel on the cloud's ring service:
// the history read page by page into the cloud-service context, the count
// of a date, deleting chosen rings or all of them, and the ring alarm read
// or switched. One class serves the six requests: each is a row of the
// table in ipc_cloud_ring_tasks.cpp (its request, what it stores, what it
// reports).
//
// Results go to appout with the cloud-service texts (537 done, 538 failed,
// 540 timed out); the count and the alarm read post their value as the
// payload of a kind-1 result, and only when they succeeded. A deletion
// takes off the local list only the rings the cloud confirmed: on a failed
// or unanswered request the list stays as it was, and the rings the cloud
// names as failed stay listed.
//
// Threads: the executor thread; the context's ring list takes its lock.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

// Rings a page asks for and is read into.
#define IPC_RING_PAGE_LIMIT 20
// A date of the ring history: eight characters and the terminator, kept in
// 16 bytes.
#define IPC_RING_DATE_BYTES 16

class IPCCloudRingHistoryTask : public IPCCloudServiceBaseExecutorTask {
 public:
  enum Command {
    kGetList,         // the history from start to end, page by page
    kGetCountOfDate,  // the rings of a date (payload)
    kDeleteList,      // the rings of the given times
    kCleanAll,        // every ring
    kGetAlarm,        // the ring alarm (payload 1 on, 0 off)
    kModifyAlarm,     // switches the ring alarm
    kCommandCount
  };
  // What a command takes; unused members stay as they are.
  struct Args {
    const char* cloudDeviceId = nullptr;
    int32_t channel = 0;
    int64_t start = 0;
    int64_t end = 0;
    const char* date = nullptr;
    const int64_t* timestamps = nullptr;
    int32_t count = 0;
    int32_t enabled = 0;
  };
  IPCCloudRingHistoryTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command, const Args& args);

  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  int64_t GetStart() const { return llStart; }

 private:
  Command eCommand;
  int64_t llStart = 0;
  int64_t llEnd = 0;
  char acDate[IPC_RING_DATE_BYTES] = {};
  std::vector<int64_t> timestamps;
  int32_t iEnabled = 0;
  int32_t iValue = 0;  // the count or the alarm read
};
