// The set-up and clean-up of one VMS data context of the app context:
// made once, bound to the context, freed with its lists; each logs its
// name between eight stars (set-up) or eight "#" (clean-up).
#pragma once
#include <stdint.h>

#include <new>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"

class IPCAPPCONTEXT;

template <class T>
int32_t IPCVmsSetupContext(T** slot, IPCAPPCONTEXT* context, const char* name) {
  if (*slot != nullptr) return IPC_OK;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** %s ********\n", name);
  *slot = new (std::nothrow) T();
  if (*slot == nullptr) return IPC_ERR;
  (*slot)->SetContext(context);
  return IPC_OK;
}

template <class T>
int32_t IPCVmsCleanupContext(T** slot, const char* name) {
  if (*slot == nullptr) return IPC_OK;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## %s ########\n", name);
  delete *slot;
  *slot = nullptr;
  return IPC_OK;
}
