// The self-update road's tasks as the engine context makes them: the task
// library's entries of the context's update task table (installed with
// the app tasks by IPCAppTasksInstall).
#pragma once
#include "engine/context/ipc_app_context.h"

// The table (program lifetime).
const IPCAPPCONTEXT::UpdateTaskFactory* IPCAppUpdateTaskFactoryGet();
