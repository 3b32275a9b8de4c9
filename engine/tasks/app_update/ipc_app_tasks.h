// The app handler tasks of the engine's own life cycle: start, stop,
// foreground / background switch, and the broadcast of an engine event to
// the shell.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

// Runs the context's Start with the mode; texts 0, 1, 540.
class IPCAPPSTARTTASK : public IPCBaseHandlerTask {
 public:
  IPCAPPSTARTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t mode);
  int32_t Run() override;
  int32_t mode;
};

// Runs the context's Stop; texts 4, 5, 540. Its message is the last the
// handler thread posts.
class IPCAPPSTOPTASK : public IPCBaseHandlerTask {
 public:
  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  int32_t Run() override;
};

// Runs the context's ChangeAppContextMode; texts 537, 538, 540.
class IPCAPPCHANGEMODETASK : public IPCBaseHandlerTask {
 public:
  IPCAPPCHANGEMODETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t mode);
  int32_t Run() override;
  int32_t mode;
};

// Puts a broadcast message on appout: iID from the broadcast id generator
// (tag 255, never a request id), iParam0 the kind, iParam1 the parameter,
// llParam the value, no text. Kind 1 (the cloud login is no longer valid)
// first clears the default cloud object's user name and token. Run returns
// 0, or -1 when the put fails; no result message of its own.
class IPCAPPBROADCASTTASK : public IPCBaseHandlerTask {
 public:
  IPCAPPBROADCASTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t kind, int32_t parameter,
                      int64_t value);
  int32_t Run() override;
  // Dropped unrun: nobody waits for a broadcast task's own id.
  int32_t Cancel() override { return 0; }
  int32_t kind;
  int32_t parameter;
  int64_t value;
};
