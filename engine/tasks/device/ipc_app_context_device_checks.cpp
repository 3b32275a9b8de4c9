// The checks of values a user enters for a device, against the device
// schema's rules, made with a temporary request object that sends nothing.
#include "engine/context/ipc_app_context.h"

#include <memory>

#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Nothing is sent to it: the address only makes the object whole.
const char kCheckHost[] = "0.0.0.0";
const int kCheckPort = 80;

std::unique_ptr<QZWCOMMHLIPC> CheckObject(IPCAPPCONTEXT* context) {
  QZWCOMMHLCLOUD* cloud = context->GetCloudCommForDevice(nullptr);
  std::unique_ptr<QZWCOMMHLIPC> ipc(new QZWCOMMHLIPC(cloud != nullptr ? cloud->GetComm() : nullptr,
                                                     context->GetIPCCommConfig(), kCheckHost, kCheckPort,
                                                     QZWCOMMHLIPC_PROTOCOL_HTTP));
  if (ipc->GetComm() == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to new QZWCOMMHLIPC \n");
    ipc.reset();
  }
  return ipc;
}

}  // namespace

int32_t IPCAPPCONTEXT::SanityCheck(const char* value, const char* field, const char* group, const char* comm,
                                   char* messageOut) {
  // The value is often a password: where it was checked is logged, never it.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: SanityCheck %s,%s,%s\n", field != nullptr ? field : "",
         group != nullptr ? group : "", comm != nullptr ? comm : "");
  if (value == nullptr || field == nullptr || comm == nullptr) return IPC_ERR;
  std::unique_ptr<QZWCOMMHLIPC> ipc = CheckObject(this);
  if (!ipc) return IPC_ERR;
  return group != nullptr ? ipc->ValidateGroupChar(value, field, group, comm, messageOut)
                          : ipc->ValidateChar(value, field, comm, messageOut);
}

int32_t IPCAPPCONTEXT::NewIPCComm(int32_t value, const char* field, const char* group, const char* comm,
                                  char* messageOut) {
  if (field == nullptr || comm == nullptr) return IPC_ERR;
  std::unique_ptr<QZWCOMMHLIPC> ipc = CheckObject(this);
  if (!ipc) return IPC_ERR;
  return group != nullptr ? ipc->ValidateGroupInt(value, field, group, comm, messageOut)
                          : ipc->ValidateInt(value, field, comm, messageOut);
}
