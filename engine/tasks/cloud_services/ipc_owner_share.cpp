// The owner share a cloud-service request about a channel goes under.
#include "engine/tasks/cloud_services/ipc_owner_share.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/share_list_context.h"

IPCOwnerShare::IPCOwnerShare(IPCAPPCONTEXT* context, const char* cloudDeviceId, int32_t channel) {
  ShareListContext* shares = context != nullptr ? context->GetShareListContext() : nullptr;
  if (shares != nullptr) shares->CopyOwnerShareId(acId, sizeof(acId), cloudDeviceId, channel < 0 ? 0 : channel);
}
