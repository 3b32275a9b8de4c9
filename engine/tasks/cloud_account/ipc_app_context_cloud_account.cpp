// Password check, sign-out, account switch and token install of the cloud
// account; they run on the handler thread like the login.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <memory>

#include "engine/comm/qzwcomm_executor.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/app_log_service_context.h"
#include "engine/context/share_list_context.h"
#include "engine/context/ipc_cloud_address.h"
#include "engine/context/ipc_cloud_calls.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/cloud_account/ipc_cloud_secret.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/sequence_id.h"

namespace {

// Checks a cloud password, ends the session, switches accounts and installs a token on the account
// objects in commObjects. SwitchLoginAccount ties the steps together: VerifyCloudPassword tries
// the new password on an object of its own, then CloudLogoutInternal drops the old session, then
// CloudLogin signs in and its message is awaited on the internal app queue. That order lets a
// wrong password leave the current session alone. PostLoginResult runs the switch and sends its
// outcome under the request id.
constexpr int32_t kLoginProgress = 100;
constexpr int32_t kDefaultCloudPort = 443;

// Clears the session of one account object: flag, tokens and password.
void DropSession(QZWCOMMHL* o) {
  if (o == nullptr) return;
  // The cast gives null for an object of another kind. Such an object skips ResetLogin but still
  // loses its flag, tokens and password through the base class.
  QZWCOMMHLCLOUD* cloud = dynamic_cast<QZWCOMMHLCLOUD*>(o);
  if (cloud != nullptr) cloud->ResetLogin();
  o->SetLoggedIn(0);
  o->SetToken("");
  o->SetCsrfToken("");
  o->SetPassword("");
}

}  // namespace

// Proves a password by a real login on a temporary object. tokenOut may be null; otherwise it must
// hold IPC_CLOUD_TOKEN_BYTES, because that many bytes are copied however short the token is. It is
// emptied first, so a failed check leaves an empty string.
int32_t IPCAPPCONTEXT::VerifyCloudPassword(int32_t* subCode, const char* account, const char* password,
                                           char* tokenOut) {
  int32_t ignored = 0;
  int32_t* sub = subCode != nullptr ? subCode : &ignored;
  *sub = 0;
  if (tokenOut != nullptr) tokenOut[0] = '\0';
  char host[IPC_SERVICE_HOST_BYTES] = {};
  int32_t port = kDefaultCloudPort;
  if (commObjects.cloudSchema == nullptr || IPCSplitCloudAddress(GetDefaultCloudUrl(), host, sizeof(host), &port) != 0)
    return IPC_ERR;
  // A check of its own: the context's account objects keep their session.
  std::unique_ptr<QZWCOMMHLCLOUD> probe(new QZWCOMMHLCLOUD(commObjects.cloudSchema, host, port));
  // Nothing has to be undone when this fails: the unique_ptr frees the probe on return.
  if (commExecutor.RegisterComm(probe->GetComm()) < 0) return IPC_ERR;
  int32_t r = IPC_ERR;
  int32_t commId = IPCCloudCalls::RequestLogin(probe.get(), account, password, GetCommOutQueue(1));
  // Request ids start at 1. A lower value means there is no reply to wait for, so r stays IPC_ERR
  // and control goes on to the cleanup, which has to run on both paths.
  if (commId >= 1) {
    QZMESSAGE m;
    r = IPCUtils::WaitForTaskResult(sub, (uint32_t)commId, IPC_CLOUD_LOGIN_WAIT_MS, &m, GetCommOutQueue(1));
    if (r == IPC_OK && tokenOut != nullptr) {
      // GetToken is given no length, so it writes into a buffer of the full token size. The copy
      // is then cut to the caller's size and terminated.
      IPCSecretText<QZWCOMM_TOKEN_SIZE> token;
      probe->GetToken(token.text);
      memcpy(tokenOut, token.text, IPC_CLOUD_TOKEN_BYTES);
      tokenOut[IPC_CLOUD_TOKEN_BYTES - 1] = '\0';
    }
  }
  // The engine goes before the object: no pass may run it once freed.
  commExecutor.UnregisterComm(probe->GetComm());
  DropSession(probe.get());
  return r;
}

// The return value tells only whether the sign-out request could be made. The session is dropped
// either way, but the broadcast, the list resets and the deletion of the config files follow only
// on IPC_OK. The sub code is read for the message and not set here, so the caller's value must
// already be valid.
int32_t IPCAPPCONTEXT::CloudLogoutInternal(int32_t* subCode, char* text, int32_t unused, int32_t windowFlag) {
  (void)unused;
  int32_t ignored = 0;
  int32_t* sub = subCode != nullptr ? subCode : &ignored;
  int32_t r = IPC_OK;
  int32_t commId = IPCCloudCalls::RequestLogout(commObjects.defaultCloud, GetCommOutQueue(1));
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to logout cloud\n");
    r = IPC_ERR;
  } else {
    // The answer does not matter: the session ends here in any case.
    QZMESSAGE m;
    IPCUtils::WaitForTaskResult(nullptr, (uint32_t)commId, IPC_CLOUD_LOGOUT_WAIT_MS, &m, GetCommOutQueue(1));
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ##### logout internal reset login flag before, %d\n", r);
  // Every object that carried the session loses it, the password with it.
  // The comm passes read these fields (an unanswered sign-out may still be
  // in one): they are cleared between passes.
  bool held = commExecutor.Lock() == 0;
  for (QZWCOMMHL* o : {commObjects.defaultCloud, commObjects.vmsCloud, commObjects.cloudAps1, commObjects.cloudUse1,
                       commObjects.cloudEuw1}) {
    DropSession(o);
  }
  if (commObjects.cloudService != nullptr) commObjects.cloudService->SetBizToken("");
  if (held) commExecutor.Unlock();
  SetCommToken("");
  WipeSessionCredentials();
  // The platforms' keys and secrets came with the session and go with it.
  WipePlatformInfo();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ##### logout internal reset login flag after, %d\n", r);
  if (r == IPC_OK) {
    bool foreground = GetAppMode() == 0;
    if (windowFlag != 0 && foreground) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ##### logout internal window control destroy before\n");
    }
    PostBroadcast(7, 0, 1, 0);
    // The task signs its context out when it is freed (on the executor).
    TakeLogServiceTask();
    if (foreground && GetShareListContext() != nullptr) {
      GetShareListContext()->RefreshDeviceShareState(1);
      GetShareListContext()->RefreshDeviceShareState(0);
    }
    if (foreground && GetDeviceListContext() != nullptr) GetDeviceListContext()->ResetCloudDeviceStates();
    for (QZWCOMMHL* o : {commObjects.defaultCloud, commObjects.vmsCloud, commObjects.cloudAps1,
                         commObjects.cloudUse1, commObjects.cloudEuw1}) {
      // DropSession leaves the user names in place. SwitchLoginAccount compares against the one in
      // defaultCloud, so a name left here would make a new sign-in to the same account end in
      // IPC_ERR_LOGGED_IN.
      if (o != nullptr) o->SetUserName("");
    }
    DeleteCloudConfigFiles();
  }
  SetResultMessage(text, r, *sub, 22, 23, 24, 0);
  return r;
}

int32_t IPCAPPCONTEXT::SwitchLoginAccount(const char* account, const char* password, int32_t* subCode, char* text) {
  int32_t ignored = 0;
  int32_t* sub = subCode != nullptr ? subCode : &ignored;
  *sub = 0;
  char current[QZWCOMM_TEXT_SIZE] = {};
  if (commObjects.defaultCloud != nullptr) commObjects.defaultCloud->GetUserName(current);
  // Only the name is compared; the password is not looked at. With no name stored, current is
  // empty and an empty account matches it too, while a null account skips the test.
  if (account != nullptr && strcmp(current, account) == 0) {
    SetResultMessage(text, IPC_ERR_LOGGED_IN, 0, 12, 13, 14, 0);
    return IPC_ERR_LOGGED_IN;
  }
  IPCSecretText<IPC_CLOUD_TOKEN_BYTES> token;
  int32_t r = VerifyCloudPassword(sub, account, password, token.text);
  SetResultMessage(text, r, *sub, 12, 13, 14, 0);
  if (r != IPC_OK) return r;
  int32_t provisional = CloudLogoutInternal(sub, nullptr, 0, 1);
  uint32_t id = SequenceIdNext(QZTaskIdGenerator());
  // The last argument selects the internal queue, the same GetAppOutQueue(1) that the wait below
  // reads. With 0 the result would go to the other queue and the wait would not see it.
  if (CloudLogin(id, account, password, 1, 0, 0, 1) != IPC_OK) return provisional;
  QZMESSAGE m;
  int32_t w;
  do {
    // A message that carries the progress code is not the end of the login, so it is passed over.
    // The next wait starts again with the full timeout.
    w = IPCUtils::WaitForResultOn(id, IPC_CLOUD_LOGIN_WAIT_MS, &m, GetAppOutQueue(1), &appResultBell);
  } while (w == 0 && m.iParam0 == kLoginProgress);
  if (w != 0) {
    SetResultMessage(text, w, 0, 12, 13, 14, 0);
    return w;
  }
  int32_t code = IPC_ERR;
  int32_t value = 0;
  char stashed[QZMESSAGE::kTextBytes] = {};
  // The message holds a key in iParam1, and the text, code and sub code are fetched with it. code
  // starts as IPC_ERR, so a fetch that fills nothing in does not read as success.
  FetchErrorMessage(stashed, &code, &value, m.iParam1);
  *sub = value;
  // The whole buffer is copied, so text must have room for QZMESSAGE::kTextBytes.
  if (text != nullptr) memcpy(text, stashed, sizeof(stashed));
  return code;
}

// The outcome of the switch travels in the message, on queue 0. The return value tells only
// whether that message was sent, so a refused login still gives IPC_OK here.
int32_t IPCAPPCONTEXT::PostLoginResult(uint32_t requestId, const char* account, const char* password) {
  char text[QZMESSAGE::kTextBytes] = {};
  int32_t sub = 0;
  int32_t r = SwitchLoginAccount(account, password, &sub, text);
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = requestId;
  m.SetResult(&stash, r, sub, text);
  if (QZMessageSend(&m, GetAppOutQueue(0)) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to send login result message\n");
    return IPC_ERR;
  }
  return IPC_OK;
}

// A null token or csrfToken is stored as an empty text, and the objects are marked logged in all
// the same. When the endpoint cannot be restored the result is IPC_ERR, but the tokens set before
// that stay in place.
int32_t IPCAPPCONTEXT::ApplyCloudToken(const char* token, const char* csrfToken, int32_t videoForward) {
  for (QZWCOMMHL* o : {commObjects.defaultCloud, commObjects.cloudAps1, commObjects.cloudEuw1,
                       commObjects.cloudUse1}) {
    if (o == nullptr) continue;
    o->SetLoggedIn(1);
    o->SetToken(token != nullptr ? token : "");
    o->SetCsrfToken(csrfToken != nullptr ? csrfToken : "");
    o->SetVideoForward(videoForward);
  }
  FillServiceUrlTables();
  if (sqlContext.IsOpen()) sqlContext.SaveServiceURLs(&serviceUrls[IPC_REGION_DEFAULT]);
  if (RestoreDeviceManagerEndpoint() != IPC_OK) return IPC_ERR;
  return ResetDMComm();
}

int32_t IPCAPPCONTEXT::PeekRefreshUserToken(const void* taskRecord) {
  (void)taskRecord;
  return 1;
}
