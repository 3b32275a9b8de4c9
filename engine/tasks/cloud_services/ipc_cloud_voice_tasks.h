// The custom-voice tasks of the account on the cloud's voice service: the
// voice list of a type page by page into the cloud-service context's entry
// lists, the download locations of chosen voices into its voices, their
// deletion, renaming, and the state notice of a converted voice. One class
// serves the five requests: each is a row of ipc_cloud_voice_tasks.cpp.
//
// Results go to appout with the cloud-service texts (537, 538, 540); a
// deletion posts, on success, the number of voices the cloud refused to
// delete as the payload of a kind-1 result, so that a partial deletion is
// not taken for a whole one.
//
// Threads: the executor thread; the context's setters take its lock.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

// Entries a voice page asks for and is read into.
#define IPC_VOICE_PAGE_LIMIT 30

class IPCCloudVoiceTask : public IPCCloudServiceBaseExecutorTask {
 public:
  enum Command {
    kGetList,     // the entries of a list type, every page
    kGetDetails,  // download locations of the given voices
    kDelete,      // payload: the voices the cloud refused
    kRename,
    kNotifyState,
    kCommandCount
  };
  struct Args {
    int32_t listType = 0;
    const std::vector<std::string>* fileIds = nullptr;
    const char* fileId = nullptr;
    const char* text = nullptr;
    int32_t state = 0;
  };
  IPCCloudVoiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command, const Args& args);

  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t ReadPage(int32_t step);

  Command eCommand;
  int32_t iListType = 0;
  int32_t iStart = 0;
  std::vector<std::string> fileIds;
  std::string fileId;
  std::string text;
  int32_t iState = 0;
  int32_t iValue = 0;
};
