// Request functions of the account that do their work on the caller's
// thread, without a task: reading a device status reply already received,
// and checking a value against a cloud object's schema rule.
#include "engine/context/ipc_app_context.h"

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "vms-libs/util/qzwlog.h"

namespace {

int32_t CheckOn(QZWCOMMHL* comm, const char* name, const char* commName, const char* value, const char* group,
                const char* field, char* messageOut) {
  // The value is often a password: where it was checked is logged, never it.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: %s %s,%s,%s\n", name, field != nullptr ? field : "",
         group != nullptr ? group : "", commName != nullptr ? commName : "");
  if (comm == nullptr || commName == nullptr || value == nullptr || field == nullptr) return IPC_ERR;
  return group != nullptr ? comm->ValidateGroupChar(value, field, group, commName, messageOut)
                          : comm->ValidateChar(value, field, commName, messageOut);
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekDeviceStatusByQRCode(int32_t* online, int32_t* bindStatus, int32_t commId) {
  QZWCOMMHLCLOUD* cloud = dynamic_cast<QZWCOMMHLCLOUD*>(GetDefaultCloudComm());
  if (online == nullptr || bindStatus == nullptr || cloud == nullptr) return IPC_ERR;
  int on = 0;
  int bound = 0;
  const int32_t r = IPCUtils::MapCommError(cloud->OnGetDeviceStatus(commId, &on, &bound, nullptr, nullptr));
  if (r == IPC_OK) {
    *online = on;
    *bindStatus = bound;
  }
  return r;
}

int32_t IPCAPPCONTEXT::CloudSanityCheck(const char* comm, const char* value, const char* group, const char* field,
                                        char* messageOut) {
  return CheckOn(GetDefaultCloudComm(), "CloudSanityCheck", comm, value, group, field, messageOut);
}

int32_t IPCAPPCONTEXT::CloudServiceSanityCheck(const char* comm, const char* value, const char* group,
                                               const char* field, char* messageOut) {
  return CheckOn(GetCloudServiceComm(), "CloudServiceSanityCheck", comm, value, group, field, messageOut);
}

int32_t IPCAPPCONTEXT::DMSanityCheck(const char* comm, const char* value, const char* group, const char* field,
                                     char* messageOut) {
  return CheckOn(GetDMComm(), "DMSanityCheck", comm, value, group, field, messageOut);
}
