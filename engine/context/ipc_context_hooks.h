// Tables of hooks through which the engine context reaches code of higher
// layers without linking to it.
//
// IPCAppTaskFactory: the context's request functions create the app
// handler tasks through it; the task library installs its table
// (IPCAppTasksInstall, engine/tasks/ipc_app_task_factory.h). A request whose
// factory entry is missing creates nothing and returns -1.
//
// IPCDeviceAccess: how device-bound tasks find the listed device record,
// mark it offline and ask for a device login. The device-list layer
// installs it; without it no device is found (-6) and no login can be
// asked for. A found record is held for the task (the list keeps removed
// records alive while a holder remains) and released when the task is done.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_id.h"

class IPCAPPCONTEXT;
class IPCDEVICE;
class IPCThreadTask;

struct IPCAppTaskFactory {
  IPCThreadTask* (*newStartTask)(uint32_t* outId, IPCAPPCONTEXT* context, int32_t mode);
  IPCThreadTask* (*newStopTask)(uint32_t* outId, IPCAPPCONTEXT* context);
  IPCThreadTask* (*newChangeModeTask)(uint32_t* outId, IPCAPPCONTEXT* context, int32_t mode);
  IPCThreadTask* (*newBroadcastTask)(uint32_t* outId, IPCAPPCONTEXT* context, int32_t kind,
                                     int32_t parameter, int64_t value);
  // folders: count paths; the task keeps copies (at most 255 characters each).
  IPCThreadTask* (*newDeleteFilesTask)(uint32_t* outId, IPCAPPCONTEXT* context, const char* const* folders,
                                       int32_t count);
  IPCThreadTask* (*newTestServerTask)(uint32_t* outId, IPCAPPCONTEXT* context);
  IPCThreadTask* (*newCheckServerTask)(uint32_t* outId, IPCAPPCONTEXT* context, const char* host,
                                       int32_t port);
};

struct IPCDeviceAccess {
  // Under the device-list lock: the device of id (its device id within its
  // list type), held for the caller. 0, or -6 when absent.
  int32_t (*findDevice)(IPCAPPCONTEXT* context, const IPCDeviceId* id, IPCDEVICE** out);
  // The onboarding device, held for the caller. 0, or -1 when there is none.
  int32_t (*findOnboardDevice)(IPCAPPCONTEXT* context, IPCDEVICE** out);
  // Ends the caller's hold of a record found above.
  void (*releaseDevice)(IPCAPPCONTEXT* context, IPCDEVICE* device);
  // Under the device-list lock: marks the device offline in a list type.
  int32_t (*markOffline)(IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  // Posts a device login with the device's stored user name and password,
  // its result on internal-appout; 0 with the request id, or negative.
  int32_t (*requestLogin)(IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType, uint32_t* outId);
};
