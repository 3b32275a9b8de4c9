// The app handler tasks as the engine context makes them: the task
// library's entries of the context's task factory.
#pragma once
#include "engine/context/ipc_context_hooks.h"

class IPCAPPCONTEXT;

// The factory table of the app tasks (program lifetime).
const IPCAppTaskFactory* IPCAppTaskFactoryGet();
// Gives the context that table; call it after constructing the context
// and before its first request. 0, or -1 for a null context.
int32_t IPCAppTasksInstall(IPCAPPCONTEXT* context);
