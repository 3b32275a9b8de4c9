// The engine context's download-centre context and its forwards of the
// device-type and onboarding-code rules.
#include "engine/context/ipc_app_context.h"

#include "engine/context/download_center_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::MakeOnboardCode(char* out, const char* deviceId) {
  return IPCUtils::MakeOnboardCode(out, deviceId);
}

int32_t IPCAPPCONTEXT::OnboardCodeToId(char* out, const char* code) { return IPCUtils::OnboardCodeToId(out, code); }

int32_t IPCAPPCONTEXT::DeviceTypeToKind(const char* text) { return IPCUtils::DeviceTypeToKind(text); }

// The test for an existing context comes before the database test, so a repeated call returns 0
// even with a null database and keeps the database given first.
int32_t IPCAPPCONTEXT::SetupDownloadCenterContext(IPCSqlite* database) {
  if (downloadCenter != nullptr) return 0;
  if (database == nullptr) return IPC_ERR;
  downloadCenter = new DownloadCenterContext();
  downloadCenter->SetDatabase(database);
  return 0;
}

int32_t IPCAPPCONTEXT::CleanupDownloadCenterContext() {
  if (downloadCenter == nullptr) return 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupDownloadCenterContext ########\n");
  delete downloadCenter;
  // Once this is null, SetupDownloadCenterContext can build a new context; until then it would
  // ignore a different database passed to it.
  downloadCenter = nullptr;
  return 0;
}
