// The VMS family's part of the app context: its two REST request objects,
// the account's session they carry, and the set-up and clean-up of the
// contexts that cache what the VMS said.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/context/enterprise_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_vms_context_setup.h"
#include "engine/context/project_list_context.h"
#include "engine/context/region_list_context.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char kSessionCookie[] = "VMS_SID=";

}  // namespace

QZWCOMMHL* IPCAPPCONTEXT::NewVmsRestObject(CommConfig* schema, const char* host, int32_t port) {
  QZWCOMMHLCLOUD* object = new QZWCOMMHLCLOUD(schema, host, port);
  object->UseVmsRest();
  return object;
}

QZWCOMMHLCLOUD* IPCAPPCONTEXT::GetVmsRestComm() { return dynamic_cast<QZWCOMMHLCLOUD*>(commObjects.vmsRest); }

QZWCOMMHLCLOUD* IPCAPPCONTEXT::GetVmsInstanceComm() {
  return dynamic_cast<QZWCOMMHLCLOUD*>(commObjects.vmsInstance);
}

QZWCOMMHLCLOUD* IPCAPPCONTEXT::GetVmsFamilyComm() {
  return IsVmsInstanceCurrent() ? GetVmsInstanceComm() : GetVmsRestComm();
}

int32_t IPCAPPCONTEXT::SyncVmsSession(QZWCOMMHL* target) {
  QZWCOMMHL* account = GetDefaultCloudComm();
  if (target == nullptr || account == nullptr) return IPC_ERR;
  char token[QZWCOMM_TOKEN_SIZE] = {};
  char csrf[QZWCOMM_TOKEN_SIZE] = {};
  account->GetToken(token);
  account->GetCsrfToken(csrf);
  if (token[0] == '\0') return IPC_ERR;
  // The REST transport sends its token as the Cookie header: a bare
  // session token becomes the session cookie, a cookie text goes as it is.
  char cookie[QZWCOMM_TOKEN_SIZE];
  int n = strchr(token, '=') != nullptr ? snprintf(cookie, sizeof(cookie), "%s", token)
                                        : snprintf(cookie, sizeof(cookie), "%s%s", kSessionCookie, token);
  if (n < 0 || (size_t)n >= sizeof(cookie)) return IPC_ERR;  // a cut session is another session
  if (target->SetToken(cookie) != 0) return IPC_ERR;
  target->SetCsrfToken(csrf);
  target->SetLoggedIn(1);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::SetupEnterpriseListContext() {
  return IPCVmsSetupContext(&enterpriseListContext, this, "SetupEnterpriseListContext");
}

int32_t IPCAPPCONTEXT::CleanupEnterpriseListContext() {
  if (enterpriseListContext != nullptr) enterpriseListContext->ClearEnterprises(true);
  return IPCVmsCleanupContext(&enterpriseListContext, "CleanupEnterpriseListContext");
}

int32_t IPCAPPCONTEXT::SetupProjectListContext() {
  return IPCVmsSetupContext(&projectListContext, this, "SetupProjectListContext");
}

int32_t IPCAPPCONTEXT::CleanupProjectListContext() {
  if (projectListContext != nullptr) {
    projectListContext->ClearRootProjects(true);
    projectListContext->ClearChildrenProjects(true);
    projectListContext->ClearProjectForest(true);
  }
  return IPCVmsCleanupContext(&projectListContext, "CleanupProjectListContext");
}

int32_t IPCAPPCONTEXT::SetupRegionListContext() {
  return IPCVmsSetupContext(&regionListContext, this, "SetupRegionListContext");
}

int32_t IPCAPPCONTEXT::CleanupRegionListContext() {
  if (regionListContext != nullptr) regionListContext->Clear();
  return IPCVmsCleanupContext(&regionListContext, "CleanupRegionListContext");
}

void IPCAPPCONTEXT::SetupVmsContexts() {
  SetupEnterpriseListContext();
  SetupProjectListContext();
  SetupRegionListContext();
  SetupAlarmListContext();
  SetupAlarmMessageListContext();
  SetupAlarmOverviewListContext();
  SetupAlarmTypeListContext();
  SetupUnreadAlarmNumListContext();
}

void IPCAPPCONTEXT::CleanupVmsContexts() {
  CleanupEnterpriseListContext();
  CleanupProjectListContext();
  CleanupRegionListContext();
  CleanupAlarmListContext();
  CleanupAlarmMessageListContext();
  CleanupAlarmOverviewListContext();
  CleanupAlarmTypeListContext();
  CleanupUnreadAlarmNumListContext();
  // A later start launches again before it talks to an instance.
  SetVmsInstanceCurrent(false);
}
