// The cloud login of the app context: the sign-in on the VMS cloud object,
// the session spread over the account objects, the service tables, the
// device-management object rebuilt on a host, and for a full login the
// cloud tree from dev.db and the account's groups.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/app_log_service_context.h"
#include "engine/context/ipc_cloud_address.h"
#include "engine/context/ipc_cloud_calls.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/tasks/cloud_account/ipc_cloud_secret.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_validate.h"

namespace {

constexpr int32_t kProgressCode = 100;
constexpr int32_t kTaskRunning = 3;
constexpr int32_t kTaskPosted = 2;
constexpr int32_t kLoginReplyRecheckMs = 1;

int32_t StatError(int32_t result, int32_t subCode) { return result == IPC_ERR_SERVER ? subCode : result; }

}  // namespace

int32_t IPCAPPCONTEXT::PointCloudServiceAtAccountCloud() {
  QZWCOMMHL* service = commObjects.cloudService;
  if (service == nullptr) return IPC_ERR;
  char current[QZWCOMM_TEXT_SIZE] = {};
  service->GetHost(current);
  if (current[0] != '\0') return IPC_OK;
  // The object is made without an address; the business services answer
  // on the account cloud's host, and without one no business token could
  // be asked for.
  char host[IPC_SERVICE_HOST_BYTES] = {};
  int32_t port = 0;
  if (IPCSplitCloudAddress(GetDefaultCloudUrl(), host, sizeof(host), &port) != 0) return IPC_ERR;
  return service->SetServer(host, port, "") == 0 ? IPC_OK : IPC_ERR;
}

int32_t IPCAPPCONTEXT::HandleLogin(const char* account, const char* password, int32_t unusedA, int32_t unusedB,
                                   int32_t* subCode, char* text, int32_t* commIdOut) {
  (void)unusedA;
  (void)unusedB;
  int32_t ignored = 0;
  int32_t* sub = subCode != nullptr ? subCode : &ignored;
  *sub = 0;
  QZWCOMMHL* vms = commObjects.vmsCloud;
  int32_t commId = IPCCloudCalls::RequestLogin(vms, account, password, GetCommOutQueue(1));
  int32_t r = IPC_OK;
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to login cloud\n");
    r = IPC_ERR;
  } else {
    QZMESSAGE m;
    // Woken by the reply's arrival instead of a look every 1 ms: the rest
    // of the login waits on it. A ring taken by another waiter on the bell
    // costs at most the 1 ms look polling would have made anyway.
    r = IPCUtils::WaitForTaskResultOn(sub, (uint32_t)commId, IPC_CLOUD_LOGIN_WAIT_MS, &m, GetCommOutQueue(1),
                                      GetCommResultBell(), kLoginReplyRecheckMs);
    if (r != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: HandleLogin Failed\n");
  }
  if (r == IPC_OK) {
    IPCSecretText<QZWCOMM_TOKEN_SIZE> token;
    IPCSecretText<QZWCOMM_TOKEN_SIZE> csrf;
    vms->GetToken(token.text);
    vms->GetCsrfToken(csrf.text);
    if (token.text[0] == '\0') {
      // An answer without a session is no sign-in: every later request
      // would go out without a token.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: HandleLogin Failed: no session token\n");
      r = IPC_ERR;
    } else {
      int32_t regionUnchanged = vms->GetRegionUnchanged() != 0 ? 1 : 0;
      int32_t forward = vms->IsVideoForward();
      for (QZWCOMMHL* o : {commObjects.defaultCloud, commObjects.cloudAps1, commObjects.cloudUse1,
                           commObjects.cloudEuw1}) {
        if (o == nullptr) continue;
        o->SetLoggedIn(1);
        o->SetToken(token.text);
        o->SetCsrfToken(csrf.text);
        o->SetUserName(account);
        o->SetRegionUnchanged(regionUnchanged);
        o->SetVideoForward(forward);
      }
      SetCloudForwardMode(0, "", forward);
      SetCommToken(token.text);
      PointCloudServiceAtAccountCloud();
      KeepSessionCredentials(account, password);
      BeginSessionGeneration();
    }
  }
  if (commIdOut != nullptr) *commIdOut = commId;
  SetResultMessage(text, r, *sub, 12, 13, 14, 0);
  return r;
}

namespace {

// The messages of one login: all under its request id on one queue, each
// also kept as the login's task information.
class LoginMessages {
 public:
  LoginMessages(IPCAPPCONTEXT* context, uint32_t requestId, int32_t internalQueue)
      : context_(context), requestId_(requestId), queue_(context->GetAppOutQueue(internalQueue != 0 ? 1 : 0)) {}

  void Running() { Record(kTaskRunning, nullptr); }
  // 0 when the queue took it; else the log line and -1.
  int32_t Post(int32_t code, int32_t subCode, const char* text) {
    QZMESSAGE m;
    QZMessageClear(&m);
    m.iID = requestId_;
    m.SetResult(context_->GetErrorMessageStash(), code, subCode, text);
    Record(kTaskPosted, &m);
    if (queue_ == nullptr || QZMessageSend(&m, queue_) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to send login result message\n");
      return IPC_ERR;
    }
    return IPC_OK;
  }

 private:
  void Record(int32_t state, const QZMESSAGE* m) {
    TASKINFO info;
    memset(&info, 0, sizeof(info));
    info.iTaskKey = (int32_t)requestId_;
    info.llSubKey = 0;
    info.iState = state;
    if (m != nullptr) {
      info.progress = *m;
    } else {
      QZMessageClear(&info.progress);
      info.progress.iID = requestId_;
    }
    context_->UpdateTaskInfo(&info);
  }

  IPCAPPCONTEXT* context_;
  uint32_t requestId_;
  RecordQueue* queue_;
};

}  // namespace

int32_t IPCAPPCONTEXT::CloudLogin(uint32_t requestId, const char* account, const char* password, int32_t unusedA,
                                  int32_t unusedB, int32_t fullLogin, int32_t internalQueue) {
  char text[QZMESSAGE::kTextBytes] = {};
  LoginMessages messages(this, requestId, internalQueue);
  int32_t eventId = BeginTrackEvent("Kernel.Login", account);
  uint64_t start = PlatClockMonotonicMs();
  QZDataOptionMap options;
  options["accountType"] = account != nullptr && IsValidMobileNumber(account) != 0 ? "phone" : "email";
  messages.Running();

  int32_t sub = 0;
  int32_t commId = 0;
  int32_t r = HandleLogin(account, password, unusedA, unusedB, &sub, text, &commId);
  char ip[QZWCOMM_TEXT_SIZE] = {};
  if (commId > 0 && commObjects.vmsCloud != nullptr)
    commObjects.vmsCloud->GetSuccessMessage(commId, nullptr, 0, ip, sizeof(ip));
  AddTrackPhase(eventId, 0, "CloudLogin", (int64_t)(PlatClockMonotonicMs() - start), StatError(r, sub), ip);

  bool foreground = GetAppMode() == 0;
  if (foreground && r == IPC_OK) {
    // The cloud-service context belongs to one account: made anew.
    CleanupCloudServiceContext();
    SetupCloudServiceContext();
    uint64_t tablesStart = PlatClockMonotonicMs();
    FillServiceUrlTables();
    if (sqlContext.IsOpen() && sqlContext.SaveServiceURLs(&serviceUrls[IPC_REGION_DEFAULT]) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: service addresses not saved\n");
    }
    AddTrackPhase(eventId, 0, "LoadServiceUrl", (int64_t)(PlatClockMonotonicMs() - tablesStart), 0, "");
    // The log service takes the session (it copies the account token).
    (void)SetupIPCAppLogServiceTask(1);
    // The DM object is rebuilt only on a host: the group load must never
    // run against an empty one.
    if (RestoreDeviceManagerEndpoint() == IPC_OK) ResetDMComm();
  }

  if (fullLogin == 0 || r != IPC_OK) {
    int32_t posted = messages.Post(r, sub, text);
    EndTrackEvent(eventId, posted != IPC_OK && r == IPC_OK ? IPC_ERR : StatError(r, sub), &options);
    return posted;
  }

  if (messages.Post(kProgressCode, sub, text) != IPC_OK) {
    EndTrackEvent(eventId, IPC_ERR, &options);
    return IPC_ERR;
  }
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (foreground && lists != nullptr) {
    // Only the cloud list is rebuilt: the local lists and the records dev.db
    // does not hold stay as they are.
    lists->ClearCloudDevicesForReload(1);
    bool hasDefault = false;
    if (lists->LockGroups() == 0) {
      IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
      if (root != nullptr) root->ClearChildren();
      lists->UnlockGroups();
    }
    lists->LoadFromDatabase();
    if (lists->LockGroups() == 0) {
      IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
      hasDefault = root != nullptr && root->FindGroup(IPC_DEFAULT_GROUP_ID, false) != nullptr;
      lists->UnlockGroups();
    }
    if (!hasDefault) {
      int32_t groupSub = 0;
      r = LoadDeviceGroups(&groupSub, text, eventId, nullptr, nullptr, 1);
      sub = groupSub;
    }
    // A failed group step does not undo the login: the shares go on.
    if (GetShareListContext() != nullptr) GetShareListContext()->ResetAfterLogin();
    // The account's device list itself comes from the cloud, in a task of
    // its own; a load of it still pending is left to run. The groups are
    // in place already (from dev.db or just loaded), so it fetches only
    // the devices.
    uint32_t loadId = 0;
    int32_t loadPosted = AppReqLoadDevList(&loadId, IPC_LIST_CLOUD, 0, nullptr, 1);
    if (loadPosted != IPC_OK && loadPosted != IPC_ERR_PENDING) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: cloud device list load not posted: %d\n", loadPosted);
    }
  }
  int32_t posted = messages.Post(r, sub, text);
  EndTrackEvent(eventId, posted != IPC_OK && r == IPC_OK ? IPC_ERR : StatError(r, sub), &options);
  return posted;
}

int32_t IPCAPPCONTEXT::ReloginCloudSession(int32_t* subCode) {
  IPCSecretText<IPC_CLOUD_ACCOUNT_BYTES> account;
  IPCSecretText<IPC_CLOUD_ACCOUNT_BYTES> password;
  {
    std::lock_guard<std::mutex> hold(sessionMutex);
    memcpy(account.text, acSessionAccount, sizeof(account.text));
    memcpy(password.text, acSessionPassword, sizeof(password.text));
  }
  if (account.text[0] == '\0') return IPC_ERR;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: cloud session expired, signing in again\n");
  char text[QZMESSAGE::kTextBytes] = {};
  return HandleLogin(account.text, password.text, 0, 0, subCode, text, nullptr);
}
