// The request functions the device-list loads and removals wait on, for a
// tree that does not have them yet (cmake/list_load_pending.cmake turns
// each one off once its real definition is in the tree). A stand-in posts
// nothing and answers IPC_ERR, which the loads report as a failed step,
// never as success.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/ipc_list_load_calls.h"
#include "vms-libs/util/qzwlog.h"
#if defined(ORVEX_HAVE_CLOUD_UNBIND)
#include "engine/requests/qzwcommhlcloud.h"
#endif

namespace {

[[maybe_unused]] int32_t NotAvailable(const char* what, uint32_t* outId) {
  if (outId != nullptr) *outId = 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: %s is not part of this engine\n", what);
  return IPC_ERR;
}

}  // namespace

#if !defined(ORVEX_HAVE_CLOUD_GET_DEVICE_LIST)
int32_t IPCAPPCONTEXT::CloudReqGetDeviceList(uint32_t* outId, int32_t statEventId) {
  (void)statEventId;
  return NotAvailable("the cloud device list fetch", outId);
}
#endif

#if !defined(ORVEX_HAVE_UPDATE_DEVICE_LIST)
int32_t IPCAPPCONTEXT::DevReqUpdateDeviceList(uint32_t* outId, int32_t listType, int32_t statEventId) {
  (void)listType;
  (void)statEventId;
  return NotAvailable("the device list update", outId);
}
#endif

#if !defined(ORVEX_HAVE_UPDATE_OTHER_REGION)
int32_t IPCAPPCONTEXT::DevReqUpdateDeviceListForNotSameRegion(uint32_t* outId, int32_t listType) {
  (void)listType;
  return NotAvailable("the other-region update", outId);
}
#endif

#if !defined(ORVEX_HAVE_GET_AUTHORITY_DATA)
int32_t IPCAPPCONTEXT::CloudReqGetAuthorityData(uint32_t* outId) {
  return NotAvailable("the authority data fetch", outId);
}
#endif

int32_t IPCListLoadCalls::RequestUnbindDevice(QZWCOMMHL* cloud, const char* cloudDeviceId, RecordQueue* answers) {
#if defined(ORVEX_HAVE_CLOUD_UNBIND)
  QZWCOMMHLCLOUD* object = dynamic_cast<QZWCOMMHLCLOUD*>(cloud);
  if (object == nullptr || cloudDeviceId == nullptr) return IPC_ERR;
  return object->UnbindDevice(cloudDeviceId, answers);
#else
  (void)cloud;
  (void)cloudDeviceId;
  (void)answers;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: the cloud unbind is not part of this engine\n");
  return IPC_ERR;
#endif
}
