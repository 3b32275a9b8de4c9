// The account's single-request executor tasks (see the header).
#include "engine/tasks/cloud_account/ipc_cloud_executor_tasks.h"

#include <cjson/cJSON.h>
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/device/cloud_firmware_records.h"
#include "engine/tasks/cloud_account/ipc_cloud_secret.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// What differs between the commands when they report; the request and the reading of its reply are
// chosen in Send and OnResponse.
struct CloudExecutorRow {
  CloudExecutorCommand command;
  int32_t texts[3];    // success, failure, time-out
  // Any row without a payload has -1 here, and OnStop then sends -1 for the payload as well.
  int32_t resultKind;  // 1: the flag goes out as the payload
  const char* stopLog;
};

const CloudExecutorRow kCloudExecutorRows[] = {
    {CLOUD_EXEC_LOGIN_LOGS, {51, 52, 53}, -1,
     "IPCAppExecutorCloud:: APP_EXECUTOR_TASK_STATE_STOP get terminal login logs\n"},
    {CLOUD_EXEC_REFRESH_TOKEN, {537, 538, 540}, -1, nullptr},
    {CLOUD_EXEC_FUTURE_CLOUD_STORAGE, {537, 538, 540}, 1, nullptr},
    {CLOUD_EXEC_BIND_BY_QR_CODE, {537, 538, 540}, -1, nullptr},
};

// An unknown command falls back to the first row, so the reference is always valid.
const CloudExecutorRow& CloudExecutorRowOf(CloudExecutorCommand command) {
  for (const CloudExecutorRow& r : kCloudExecutorRows) {
    if (r.command == command) return r;
  }
  return kCloudExecutorRows[0];
}

QZWCOMMHLCLOUD* ExecutorCloud(IPCAPPCONTEXT* context) {
  return context != nullptr ? static_cast<QZWCOMMHLCLOUD*>(context->GetDefaultCloudComm()) : nullptr;
}

}  // namespace

// Hands the base no device. The texts are copied, so the caller's input need not outlive the
// constructor.
IPCAppCloudExecutorTask::IPCAppCloudExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                 CloudExecutorCommand command, const CloudExecutorInput& input)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1), eCommand(command) {
  UtilCopyText(acFirst, sizeof(acFirst), input.first);
  UtilCopyText(acSecond, sizeof(acSecond), input.second);
  UtilCopyText(acThird, sizeof(acThird), input.third);
}

IPCAppCloudExecutorTask::~IPCAppCloudExecutorTask() { WipeSecrets(); }

// Which field is secret depends on the command: the second text for a refresh, the third for a
// bind. It runs after Send and again in the destructor, which covers a task that never sent.
void IPCAppCloudExecutorTask::WipeSecrets() {
  // The refresh's password and the bind's local password.
  if (eCommand == CLOUD_EXEC_REFRESH_TOKEN) IPCWipeSecret(acSecond, sizeof(acSecond));
  if (eCommand == CLOUD_EXEC_BIND_BY_QR_CODE) IPCWipeSecret(acThird, sizeof(acThird));
}

// For example, the quoted text "{\"cloudStorage\":true}" parses to a string, whose content parses
// to an object, and the result is 1. Only one such layer is opened; null, broken JSON or a text
// quoted twice gives 0.
int32_t IPCAppCloudExecutorTask::FeatureTextAnnouncesCloudStorage(const char* featureText) {
  cJSON* root = featureText != nullptr ? cJSON_Parse(featureText) : nullptr;
  // The reader keeps the value as JSON: a text value (the feature text the
  // cloud sends as a string) is the JSON object to read, once more parsed.
  if (cJSON_IsString(root) && root->valuestring != nullptr) {
    // Parsed before the delete, because valuestring belongs to root and is freed with it.
    cJSON* inner = cJSON_Parse(root->valuestring);
    cJSON_Delete(root);
    root = inner;
  }
  const cJSON* flag = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, "cloudStorage") : nullptr;
  // Only the JSON literal true counts; a 1 or the text "true" gives 0. The flag points into the
  // tree, so it is read before the tree is deleted.
  int32_t on = cJSON_IsTrue(flag) ? 1 : 0;
  cJSON_Delete(root);
  return on;
}

int32_t IPCAppCloudExecutorTask::OnStart() {
  // Ends the task before anything is sent when there is no cloud object. Send relies on this and
  // uses the pointer without a check of its own.
  if (ExecutorCloud(pContext) == nullptr) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  return 0;
}

int32_t IPCAppCloudExecutorTask::Send(int32_t) {
  QZWCOMMHLCLOUD* cloud = ExecutorCloud(pContext);
  RecordQueue* out = CommAnswerQueue();
  int32_t r = IPC_ERR;
  switch (eCommand) {
    case CLOUD_EXEC_LOGIN_LOGS:
      r = cloud->GetTerminalLoginLogs(out);
      break;
    case CLOUD_EXEC_REFRESH_TOKEN:
      r = cloud->Login(acFirst, acSecond, 0, out);
      break;
    case CLOUD_EXEC_FUTURE_CLOUD_STORAGE:
      // The third text goes before the second here: the firmware id is passed ahead of the
      // hardware id, the reverse of their order in the input.
      r = cloud->GetFwList(acFirst, acThird, acSecond, out);
      break;
    case CLOUD_EXEC_BIND_BY_QR_CODE:
      r = cloud->BindDeviceByQRCode(acFirst, acSecond, acThird, 1, out);
      break;
  }
  // The request holds what it sends: the task needs its secrets no more.
  WipeSecrets();
  // After the wipe a second Send of a refresh or a bind would no longer have its password, so this
  // task cannot simply be sent again.
  return r;
}

int32_t IPCAppCloudExecutorTask::OnResponse(int32_t) {
  // A failed request skips all reading, so the stored history and token stay as they were and the
  // flag stays 0.
  if (iErrorCode == IPC_OK) {
    QZWCOMMHLCLOUD* cloud = ExecutorCloud(pContext);
    switch (eCommand) {
      case CLOUD_EXEC_LOGIN_LOGS: {
        QZWTerminalLoginLog_s logs[QZW_TERMINAL_LOGIN_LOG_MAX];
        memset(logs, 0, sizeof(logs));
        int count = 0;
        // The reader's code is kept as the sub code. If it is not 0 the whole result becomes an
        // error and the stored history is not replaced.
        iSubCode = cloud->OnGetTerminalLoginLogs(logs, &count, iCommRequestId);
        if (iSubCode != 0) {
          iErrorCode = IPC_ERR;
        } else {
          pContext->StoreTerminalLoginLogs(logs, count);
        }
        break;
      }
      case CLOUD_EXEC_REFRESH_TOKEN: {
        IPCSecretText<IPC_CLOUD_EXEC_TEXT_BYTES> token;
        // An empty token counts as a failure even when the read succeeds; otherwise it would
        // overwrite the working token.
        if (cloud->GetToken(token.text, sizeof(token.text)) != 0 || token.text[0] == '\0') {
          iErrorCode = IPC_ERR;
        } else {
          pContext->SetCommToken(token.text);
        }
        break;
      }
      case CLOUD_EXEC_FUTURE_CLOUD_STORAGE: {
        QZWFwInfo_s info;
        memset(&info, 0, sizeof(info));
        // A list without entries, or a feature text that is no JSON, is no
        // announcement: the flag stays 0, the result 0.
        if (cloud->OnGetFwList(iCommRequestId, &info) == 0) iFlag = FeatureTextAnnouncesCloudStorage(info.spec);
        break;
      }
      case CLOUD_EXEC_BIND_BY_QR_CODE:
        // The bind's reply holds nothing the task keeps; its error code alone is the result.
        break;
    }
  }
  // Step -1 ends the task, whether the reply was good or not, as there is no second request.
  return SetStep(-1);
}

int32_t IPCAppCloudExecutorTask::OnStop() {
  const CloudExecutorRow& row = CloudExecutorRowOf(eCommand);
  // The text goes through "%s", so a percent sign in it would not be taken as a format.
  if (row.stopLog != nullptr) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "%s", row.stopLog);
  return PostResultFormatted(row.texts[0], row.texts[1], row.texts[2], row.resultKind, -1,
                             row.resultKind == 1 ? iFlag : -1, nullptr);
}
