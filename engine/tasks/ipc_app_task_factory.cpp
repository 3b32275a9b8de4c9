/*
 * Makes the handler tasks through small functions gathered in one constant table, so a context can
 * create them through pointers without knowing their classes. Each maker passes its arguments
 * straight to a task constructor and returns the new object as a raw pointer. IPCAppTasksInstall
 * gives a context this table along with the local-server and update tables.
 */
#include "engine/tasks/ipc_app_task_factory.h"

#include "engine/context/ipc_app_context.h"
#include "engine/tasks/ipc_app_file_tasks.h"
#include "engine/tasks/ipc_app_server_tasks.h"
#include "engine/tasks/ipc_app_tasks.h"
#include "engine/tasks/ipc_app_update_task_factory.h"
#include "engine/tasks/ipc_local_server_tasks.h"

namespace {

IPCThreadTask* NewStart(uint32_t* outId, IPCAPPCONTEXT* context, int32_t mode) {
  return new IPCAPPSTARTTASK(outId, context, mode);
}
IPCThreadTask* NewStop(uint32_t* outId, IPCAPPCONTEXT* context) { return new IPCAPPSTOPTASK(outId, context); }
IPCThreadTask* NewChangeMode(uint32_t* outId, IPCAPPCONTEXT* context, int32_t mode) {
  return new IPCAPPCHANGEMODETASK(outId, context, mode);
}
IPCThreadTask* NewBroadcast(uint32_t* outId, IPCAPPCONTEXT* context, int32_t kind, int32_t parameter,
                            int64_t value) {
  return new IPCAPPBROADCASTTASK(outId, context, kind, parameter, value);
}
IPCThreadTask* NewDeleteFiles(uint32_t* outId, IPCAPPCONTEXT* context, const char* const* folders, int32_t count) {
  return new IPCAppDelFilesInDirTask(outId, context, folders, count);
}
IPCThreadTask* NewTestServer(uint32_t* outId, IPCAPPCONTEXT* context) {
  return new IPCAPPTESTSERVERTASK(outId, context);
}
IPCThreadTask* NewCheckServer(uint32_t* outId, IPCAPPCONTEXT* context, const char* host, int32_t port) {
  return new IPCAPPCHECKSERVERCONNECTED(outId, context, host, port);
}

// Filled by position, so the order must follow the fields of IPCAppTaskFactory. NewStop and
// NewTestServer have the same signature: swapped, they would still compile and the wrong task
// would run.
const IPCAppTaskFactory kFactory = {NewStart,       NewStop,       NewChangeMode, NewBroadcast,
                                    NewDeleteFiles, NewTestServer, NewCheckServer};

}  // namespace

const IPCAppTaskFactory* IPCAppTaskFactoryGet() { return &kFactory; }

// The null check comes before the setters because they are called on the context; the result
// otherwise is that of SetTaskFactory.
int32_t IPCAppTasksInstall(IPCAPPCONTEXT* context) {
  if (context == nullptr) return -1;
  context->SetLocalServerTaskFactory(IPCLocalServerTaskFactoryGet());
  context->SetUpdateTaskFactory(IPCAppUpdateTaskFactoryGet());
  return context->SetTaskFactory(&kFactory);
}
