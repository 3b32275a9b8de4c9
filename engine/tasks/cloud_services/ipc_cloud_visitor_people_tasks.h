// The visitor tasks of a camera channel on the visitor or face-album
// service (by the service selector: not 0 the visitor service, 0 the face
// album): visitor pages into the cloud-service context, one visitor, its
// comment and deletion, the watch list, adding to and taking off a
// comparison list, and the visit alarm (its switch and its comparison
// type). One class serves the eleven requests: each is a row of
// ipc_cloud_visitor_people_tasks.cpp. The comparison list reload is
// IPCAppCloudGetVisitorListForTypeTask (ipc_cloud_visitor_tasks.h).
//
// Results go to appout (or internal-appout where asked) with the
// cloud-service texts (537, 538, 540). Adding to or taking off a comparison
// list posts, on success, the most visitors the list may hold or the number
// the cloud refused as the payload of a kind-1 result. A per-visitor error
// of the cloud is the task's result -10 with that error as the sub-code.
//
// Threads: the executor thread; the context's setters take its lock.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

// Visitors a page of the visitor list asks for and is read into.
#define IPC_VISITOR_PAGE_LIMIT 20

class IPCCloudVisitorTask : public IPCCloudServiceBaseExecutorTask {
 public:
  enum Command {
    kGetList,  // every page of the visitors (watched filter)
    kGetInfo,  // one visitor
    kModifyComment,
    kDelete,
    kAddWatched,
    kCancelWatched,
    kAddToType,       // payload: the most the list may hold
    kDeleteFromType,  // payload: the visitors the cloud refused
    kFetchAlarm,      // the visit alarm into the context
    kSetAlarmType,
    kSetAlarmEnabled,
    kCommandCount
  };
  struct Args {
    const char* cloudDeviceId = nullptr;
    int32_t channel = 0;
    int32_t selector = 1;
    int32_t watched = -1;
    const char* visitorId = nullptr;
    const char* comment = nullptr;
    const std::vector<std::string>* ids = nullptr;
    int32_t comparisonType = 0;
    int32_t enabled = 0;
  };
  IPCCloudVisitorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command, const Args& args);

  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t ReadPage(int32_t step);
  int32_t ReadWatched();
  int32_t ReadTypeChange();

  Command eCommand;
  int32_t iSelector = 1;
  int32_t iWatched = -1;
  int32_t iComparisonType = 0;
  int32_t iEnabled = 0;
  std::string visitorId;
  std::string comment;
  std::vector<std::string> ids;
  char acSequenceId[QZW_VISITOR_SEQUENCE_ID_BYTES] = "0";
  int32_t iValue = 0;
};
