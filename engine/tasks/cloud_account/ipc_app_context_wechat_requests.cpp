// Request functions of the WeChat binding of a device's alarm messages:
// each posts one task of engine/tasks/cloud_account/ipc_wechat_tasks.h to
// the handler thread.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_account/ipc_wechat_tasks.h"

namespace {

// Fills one task for whichever command is asked and returns what PostTask returns. Nothing is
// checked here: a null deviceId or unionId reaches the task's constructor as it came.
int32_t PostWeChat(IPCAPPCONTEXT* context, uint32_t* outId, WeChatCommand command, const char* deviceId,
                   const char* unionId, int32_t isPushOn) {
  return context->PostTask(new IPCAppCloudWeChatTask(outId, context, command, deviceId, unionId, isPushOn), 0);
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqBindWeChat(uint32_t* outId, const char* deviceId, const char* unionId) {
  return PostWeChat(this, outId, WECHAT_BIND, deviceId, unionId, 0);
}

// The status is asked by device alone, so the union id stays null, as it does for the public
// account below.
int32_t IPCAPPCONTEXT::CloudReqGetBindStatus(uint32_t* outId, const char* deviceId) {
  return PostWeChat(this, outId, WECHAT_GET_BIND_STATUS, deviceId, nullptr, 0);
}

int32_t IPCAPPCONTEXT::CloudReqGetPublicAccountInfo(uint32_t* outId, const char* deviceId) {
  return PostWeChat(this, outId, WECHAT_GET_PUBLIC_ACCOUNT_INFO, deviceId, nullptr, 0);
}

int32_t IPCAPPCONTEXT::CloudReqGetWeChatUserInfo(uint32_t* outId, const char* deviceId, const char* unionId) {
  return PostWeChat(this, outId, WECHAT_GET_USER_INFO, deviceId, unionId, 0);
}

int32_t IPCAPPCONTEXT::CloudReqUnbindWeChat(uint32_t* outId, const char* deviceId, const char* unionId) {
  return PostWeChat(this, outId, WECHAT_UNBIND, deviceId, unionId, 0);
}

// The one request whose last argument carries a meaning from the caller; the others pass a fixed 0
// there. Both on and off go through this same command, told apart by isPushOn.
int32_t IPCAPPCONTEXT::CloudReqUpdatePushOnOff(uint32_t* outId, const char* deviceId, const char* unionId,
                                               int32_t isPushOn) {
  return PostWeChat(this, outId, WECHAT_UPDATE_PUSH, deviceId, unionId, isPushOn);
}
