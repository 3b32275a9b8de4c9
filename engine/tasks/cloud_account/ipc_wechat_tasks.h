// The handler tasks that bind a device's alarm messages to a user of the
// public account: bind, the binding state, the public account's details,
// the user's profile, unbind and the push switch. Each sends one request of
// the message-alarm object, keeps what the reply gives in the WeChat state
// of the device of the cloud list that the device id names (under the
// device-list lock; no such device: nothing is kept) and posts one result
// with its own texts. A sub-code -81202 (the binding is gone on the
// service's side) clears the state's push and bound words for the profile,
// unbind and push-switch tasks, whatever their result.
//
// The operations are rows of one table; one class walks it.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_WECHAT_TASK_ID_BYTES 128

enum WeChatCommand : int32_t {
  WECHAT_BIND = 0,
  WECHAT_GET_BIND_STATUS = 1,
  WECHAT_GET_PUBLIC_ACCOUNT_INFO = 2,
  WECHAT_GET_USER_INFO = 3,
  WECHAT_UNBIND = 4,
  WECHAT_UPDATE_PUSH = 5,
};

class IPCAppCloudWeChatTask : public IPCBaseCloudCommandTask {
 public:
  // Texts are cut to 127 characters; null texts are empty.
  IPCAppCloudWeChatTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, WeChatCommand command, const char* deviceId,
                        const char* unionId, int32_t isPushOn);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;

  // The service's code of a binding that is gone.
  static constexpr int32_t kBindingGone = -81202;

 private:
  WeChatCommand eCommand;
  char acDeviceId[IPC_WECHAT_TASK_ID_BYTES] = {};
  char acUnionId[IPC_WECHAT_TASK_ID_BYTES] = {};
  int32_t iPushOn = 0;
};
