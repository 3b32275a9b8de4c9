#include "shell/links/ipc_cloud_service_manager.h"

#include "vms-libs/runtime/shell_globals.h"

void IPCCloudServiceManager::start(int kind) {
  trialState = kPending;
  serviceState = kPending;
  trialRequestId = 0;
  serviceRequestId = 0;
  uint32_t id = 0;
  // A request that cannot be made counts as a failed answer, so the
  // caller still hears once.
  if (calls.checkProbation == nullptr || calls.checkProbation(&id, "", kind) != 0) trialState = kFailed;
  else trialRequestId = static_cast<int32_t>(id);
  id = 0;
  if (calls.getServiceInfo == nullptr || calls.getServiceInfo(&id, "", -1, kind) != 0) serviceState = kFailed;
  else serviceRequestId = static_cast<int32_t>(id);
  ShellGlobals::connectMessageResponse(trialRequestId, this, "slotCheckTrialStatus(int, int, int, long long)");
  ShellGlobals::connectMessageResponse(serviceRequestId, this, "slotGetServiceInfo(int, int, int, long long)");
  if (trialState != kPending && serviceState != kPending) checkFinished();
}

void IPCCloudServiceManager::slotCheckTrialStatus(int iID, int iParam0, int, qlonglong) {
  if (iID == 0 || iID != trialRequestId) return;
  trialRequestId = 0;
  trialState = iParam0 == 0 ? kSucceeded : kFailed;
  checkFinished();
}

void IPCCloudServiceManager::slotGetServiceInfo(int iID, int iParam0, int, qlonglong) {
  if (iID == 0 || iID != serviceRequestId) return;
  serviceRequestId = 0;
  serviceState = iParam0 == 0 ? kSucceeded : kFailed;
  checkFinished();
}

void IPCCloudServiceManager::checkFinished() {
  if (trialState == kSucceeded && serviceState == kSucceeded) {
    emit signalGetTrialAndServiceFinished(true);
  } else if (trialState != kPending && serviceState != kPending) {
    emit signalGetTrialAndServiceFinished(false);
  }
}
