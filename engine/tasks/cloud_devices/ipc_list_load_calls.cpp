// The cloud call of a device removal (see the header).
#include "engine/tasks/cloud_devices/ipc_list_load_calls.h"

#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

int32_t IPCListLoadCalls::RequestUnbindDevice(QZWCOMMHL* cloud, const char* cloudDeviceId, RecordQueue* answers) {
  QZWCOMMHLCLOUD* object = dynamic_cast<QZWCOMMHLCLOUD*>(cloud);
  if (object == nullptr || cloudDeviceId == nullptr || cloudDeviceId[0] == '\0') return IPC_ERR;
  return object->UnbindDevice(cloudDeviceId, answers);
}
