/*
 * Runs one WeChat operation for one device, chosen by a command fixed when the task is made. Send
 * turns the command into a request, OnResponse applies the outcome to the device's WeChat state,
 * and ReportResult posts the matching text. The task keeps the device's id and looks the record up
 * when the reply is handled, so it holds no pointer into the list while the request is under way.
 */
#include "engine/tasks/cloud_account/ipc_wechat_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

struct WeChatRow {
  WeChatCommand command;
  int32_t texts[3];  // success, failure, time-out
  bool goneClears;   // a sub-code -81202 clears the push and bound words
};

// Rows are found by command, so their order is free. The texts do not run in numeric order: a bind
// posts 94 on success, 96 on failure and 95 on a time-out.
const WeChatRow kWeChatRows[] = {
    {WECHAT_BIND, {94, 96, 95}, false},
    {WECHAT_GET_BIND_STATUS, {97, 99, 98}, false},
    {WECHAT_GET_PUBLIC_ACCOUNT_INFO, {91, 93, 92}, false},
    {WECHAT_GET_USER_INFO, {103, 105, 104}, true},
    {WECHAT_UNBIND, {106, 108, 107}, true},
    {WECHAT_UPDATE_PUSH, {100, 102, 101}, true},
};

// A command without a row gets the bind row, so the returned reference is valid for every input.
const WeChatRow& WeChatRowOf(WeChatCommand command) {
  for (const WeChatRow& r : kWeChatRows) {
    if (r.command == command) return r;
  }
  return kWeChatRows[0];
}

using WeChatBind = IPCDEVICE::WeChatBindState;

}  // namespace

// Any non-zero isPushOn is kept as 1, and that same value is later both sent and stored.
IPCAppCloudWeChatTask::IPCAppCloudWeChatTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, WeChatCommand command,
                                             const char* deviceId, const char* unionId, int32_t isPushOn)
    : IPCBaseCloudCommandTask(outRequestId, context), eCommand(command), iPushOn(isPushOn != 0 ? 1 : 0) {
  UtilCopyText(acDeviceId, sizeof(acDeviceId), deviceId != nullptr ? deviceId : "");
  UtilCopyText(acUnionId, sizeof(acUnionId), unionId != nullptr ? unionId : "");
}

int32_t IPCAppCloudWeChatTask::Send() {
  QZWCommHLIPCMsgAlarm* alarm =
      pContext != nullptr ? static_cast<QZWCommHLIPCMsgAlarm*>(pContext->GetMsgAlarmComm()) : nullptr;
  if (alarm == nullptr) return IPC_ERR;
  RecordQueue* out = pContext->GetCommOutQueue(1);
  switch (eCommand) {
    case WECHAT_BIND:
      return alarm->BindWechat(acDeviceId, acUnionId, out);
    case WECHAT_GET_BIND_STATUS:
      return alarm->GetBindStatus(acDeviceId, out);
    case WECHAT_GET_PUBLIC_ACCOUNT_INFO:
      return alarm->GetPublicAccountInfo(out);
    case WECHAT_GET_USER_INFO:
      return alarm->GetWechatUserInfo(acDeviceId, acUnionId, out);
    case WECHAT_UNBIND:
      return alarm->UnbindWechat(acDeviceId, acUnionId, out);
    case WECHAT_UPDATE_PUSH:
      return alarm->UpdatePushOnOff(acDeviceId, acUnionId, iPushOn, out);
  }
  return IPC_ERR;
}

int32_t IPCAppCloudWeChatTask::OnResponse() {
  QZWCommHLIPCMsgAlarm* alarm = static_cast<QZWCommHLIPCMsgAlarm*>(pContext->GetMsgAlarmComm());
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  if (alarm == nullptr || lists == nullptr) return 0;
  // Taken before the lookup and held until return, because device and s point into a record of the
  // list.
  IPCDeviceListLock hold(pContext);
  IPCDEVICE* device = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, acDeviceId);
  if (device == nullptr) return 0;
  WeChatBind* s = device->GetWeChatBindState();
  const int32_t id = iCommRequestId;
  if (iErrorCode != 0) {
    // An unbind refused with -81202 leaves the same push and bound words as a successful one; a
    // bind refused with it changes nothing.
    if (WeChatRowOf(eCommand).goneClears && iSubCode == kBindingGone) {
      s->isPushOn = 0;
      s->isAuth = 0;
    }
    return 0;
  }
  switch (eCommand) {
    case WECHAT_BIND:
      // The reply is not read here: success alone sets the words, and the union id kept is the one
      // that was sent.
      s->isPushOn = 1;
      s->isFollower = 1;
      s->isAuth = 1;
      UtilCopyText(s->unionId, sizeof(s->unionId), acUnionId);
      break;
    case WECHAT_GET_BIND_STATUS: {
      // isAuth starts at 0, so a reply that does not set it counts as not bound. The other values
      // start from the stored state, so what the reader leaves alone keeps its old value.
      int isAuth = 0;
      int isFollower = s->isFollower;
      int isPushOn = s->isPushOn;
      char unionId[IPCDEVICE::kWeChatUnionIdSize];
      UtilCopyText(unionId, sizeof(unionId), s->unionId);
      (void)alarm->OnGetBindStatus(unionId, sizeof(unionId), &isAuth, &isFollower, &isPushOn, id);
      s->isAuth = isAuth;
      if (isAuth < 1) {
        // Nobody bound: no pushes; the last user stays as it was.
        s->isPushOn = 0;
      } else {
        UtilCopyText(s->unionId, sizeof(s->unionId), unionId);
        s->isFollower = isFollower;
        s->isPushOn = isPushOn;
      }
      break;
    }
    case WECHAT_GET_PUBLIC_ACCOUNT_INFO:
      (void)alarm->OnGetPublicAccountInfo(s->publicAccountName, sizeof(s->publicAccountName), s->publicAccountQrcodeUrl,
                                          sizeof(s->publicAccountQrcodeUrl), s->publicAccountHeadImgUrl,
                                          sizeof(s->publicAccountHeadImgUrl), id);
      break;
    case WECHAT_GET_USER_INFO:
      (void)alarm->OnGetWechatUserInfo(s->nickname, sizeof(s->nickname), s->headImgUrl, sizeof(s->headImgUrl), id);
      break;
    case WECHAT_UNBIND:
      s->isPushOn = 0;
      s->isAuth = 0;
      break;
    case WECHAT_UPDATE_PUSH:
      s->isPushOn = iPushOn;
      break;
  }
  return 0;
}

int32_t IPCAppCloudWeChatTask::ReportResult() {
  const WeChatRow& row = WeChatRowOf(eCommand);
  return PostResultFormatted(row.texts[0], row.texts[1], row.texts[2], -1, -1, -1, nullptr);
}
