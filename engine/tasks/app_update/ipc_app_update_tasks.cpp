// Validation, newest-installer and app-version check tasks of the
// self-update road.
#include "engine/tasks/app_update/ipc_app_update_tasks.h"

#include <mutex>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Sub-code that makes a server failure an up-to-date answer. It counts only together with
// IPC_ERR_SERVER; under another error code it stays an ordinary failure.
const int32_t kUpToDate = -23001;

// The one result of a check task: code, sub-code and the stashed text.
int32_t PostCheckResult(IPCBaseExecutorTask* task, int32_t successId, int32_t failureId, int32_t timeoutId,
                        int32_t upToDateId) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: APP_EXECUTOR_TASK_STATE_STOP check app version\n");
  // Stays empty when the task has no context; PostResult is called all the same.
  char text[ENGINE_TEXT_BYTES] = {};
  IPCAPPCONTEXT* context = task->GetContext();
  if (context != nullptr) {
    // Only the text changes, not the task's codes. A block check that ends with IPC_ERR_SERVER and
    // -23001 asks for its text with code -1 and failure id 50 in place of 48, while iErrorCode
    // keeps IPC_ERR_SERVER.
    bool upToDate = task->iErrorCode == IPC_ERR_SERVER && task->iSubCode == kUpToDate;
    // The up-to-date answer is the peer's, but it has a text of its own.
    context->SetResultMessage(text, upToDate ? -1 : task->iErrorCode, task->iSubCode, successId,
                              upToDate ? upToDateId : failureId, timeoutId, 0);
  }
  return task->PostResult(text, -1, -1, -1, nullptr);
}

}  // namespace

IPCAppValidateForSoftwareTask::IPCAppValidateForSoftwareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             QZWCOMMHLCLOUD* requests, const char* hwId,
                                                             const char* oemId, const char* allowList)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1), pRequests(requests) {
  // The task keeps its own copies because Send and OnResponse use these texts in later steps,
  // after the constructor has returned.
  UtilCopyText(acHwId, sizeof(acHwId), hwId);
  UtilCopyText(acOemId, sizeof(acOemId), oemId);
  UtilCopyText(acAllowList, sizeof(acAllowList), allowList);
}

int32_t IPCAppValidateForSoftwareTask::OnStart() {
  // Send uses pRequests unchecked, so a missing object has to end the task here. The failure
  // travels in iErrorCode, not in the return value, and OnStop still posts it.
  if (pRequests == nullptr) {
    iErrorCode = IPC_ERR;
    SetStep(-1);
  }
  return 0;
}

int32_t IPCAppValidateForSoftwareTask::Send(int32_t) {
  return pRequests->ValidateForSoftware(acHwId, acOemId, pContext->GetCommOutQueue(1));
}

int32_t IPCAppValidateForSoftwareTask::OnResponse(int32_t) {
  if (iErrorCode == 0) {
    // Starts empty, so a reply without an address still validates and pRequests keeps its present
    // host. When SetHostFromReply refuses an address, iErrorCode is IPC_ERR with sub-code 0,
    // unlike a failure of the reader, which leaves its own code there.
    char url[QZW_SERVER_URL_SIZE] = {};
    iSubCode = pRequests->OnValidateForSoftware(iCommRequestId, url);
    if (iSubCode != 0) {
      iErrorCode = IPC_ERR;
    } else if (url[0] != '\0' && pRequests->SetHostFromReply(url, acAllowList) != 0) {
      // An address outside the allow-list: the update road must not follow it.
      iErrorCode = IPC_ERR;
    }
  }
  SetStep(-1);
  return 0;
}

// 538 stands in both failure places, so a validation has no separate up-to-date text.
int32_t IPCAppValidateForSoftwareTask::OnStop() { return PostCheckResult(this, 537, 538, 540, 538); }

template <typename Block>
IPCAppBlockCheckTask<Block>::IPCAppBlockCheckTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                  QZWCOMMHLCLOUD* requests, Block* block)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1), pRequests(requests), pBlock(block) {}

template <typename Block>
int32_t IPCAppBlockCheckTask<Block>::OnStart() {
  // The block is checked as well as the request object, because OnResponse copies from and to it
  // without a further check.
  if (pRequests == nullptr || pBlock == nullptr) {
    iErrorCode = IPC_ERR;
    SetStep(-1);
  }
  return 0;
}

template <typename Block>
int32_t IPCAppBlockCheckTask<Block>::OnResponse(int32_t) {
  // After a failed request the block is not touched: it keeps what an earlier check left, and only
  // the posted result tells of the failure.
  if (iErrorCode == 0) {
    // The reader works on a copy (a reader may keep fields a reply lacks);
    // the block changes whole, under the lock its readers take.
    Block reply;
    std::mutex* lock = pContext->GetUpdateReplyLock();
    {
      std::lock_guard<std::mutex> hold(*lock);
      reply = *pBlock;
    }
    // Runs between the two lock scopes, so threads that read the block wait only for the copies,
    // not for the parsing.
    iSubCode = ReadReply(&reply);
    {
      // The copy goes back whatever ReadReply returned; after an error the block holds what the
      // reader left in the copy.
      std::lock_guard<std::mutex> hold(*lock);
      *pBlock = reply;
    }
    // A code from the reader is filed under IPC_ERR, so it gets text 48. Text 50 needs a response
    // that already came in with IPC_ERR_SERVER.
    if (iSubCode != 0) iErrorCode = IPC_ERR;
  }
  SetStep(-1);
  return 0;
}

template <typename Block>
int32_t IPCAppBlockCheckTask<Block>::OnStop() {
  return PostCheckResult(this, 47, 48, 49, 50);
}

// The template's bodies are in this source file, so other files can link only to the block types
// instantiated here. A further block type needs its own line.
template class IPCAppBlockCheckTask<QZWNewestVersionInfo_s>;
template class IPCAppBlockCheckTask<QZWAppVersionInfo_s>;

IPCAppCheckLastAppVersionTask::IPCAppCheckLastAppVersionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             QZWCOMMHLCLOUD* requests, const char* hwId,
                                                             const char* oemId, const char* currentVersion,
                                                             QZWNewestVersionInfo_s* block)
    : IPCAppBlockCheckTask(outRequestId, context, requests, block) {
  UtilCopyText(acHwId, sizeof(acHwId), hwId);
  UtilCopyText(acOemId, sizeof(acOemId), oemId);
  UtilCopyText(acVersion, sizeof(acVersion), currentVersion);
}

int32_t IPCAppCheckLastAppVersionTask::Send(int32_t) {
  return pRequests->GetIntlFwList(acHwId, acOemId, acVersion, "en_US", pContext->GetCommOutQueue(1));
}

// Called without the lock on OnResponse's private copy, so it must write to reply and leave pBlock
// alone.
int32_t IPCAppCheckLastAppVersionTask::ReadReply(QZWNewestVersionInfo_s* reply) {
  return pRequests->OnGetIntlFwList(iCommRequestId, reply);
}

IPCAppPackageCheckTask::IPCAppPackageCheckTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                               QZWCOMMHLCLOUD* requests, const char* packageName,
                                               const char* platform, QZWAppVersionInfo_s* block)
    : IPCAppBlockCheckTask(outRequestId, context, requests, block) {
  UtilCopyText(acPackage, sizeof(acPackage), packageName);
  // The OS type as the version requests send it: ASCII capitals, cut to
  // the field.
  UtilCopyText(acPlatform, sizeof(acPlatform), platform);
  // Changes a to z only, whatever the locale: "Android" becomes "ANDROID", while digits and bytes
  // above ASCII stay as they are. The loop relies on the copy being zero-terminated.
  for (char* p = acPlatform; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  }
}

IPCAppCheckAppVersionTask::IPCAppCheckAppVersionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     QZWCOMMHLCLOUD* requests, const char* packageName,
                                                     int32_t versionCode, const char* platform,
                                                     QZWAppVersionInfo_s* block)
    : IPCAppPackageCheckTask(outRequestId, context, requests, packageName, platform, block),
      iVersionCode(versionCode) {}

int32_t IPCAppCheckAppVersionTask::Send(int32_t) {
  return pRequests->GetAppVersions(acPackage, acPlatform, "en_US", iVersionCode, pContext->GetCommOutQueue(1));
}

int32_t IPCAppCheckAppVersionTask::ReadReply(QZWAppVersionInfo_s* reply) {
  return pRequests->OnGetAppVersions(iCommRequestId, reply);
}

// The unnamed number is neither stored nor sent; with it, both package checks take the same
// argument list.
IPCAppCheckNewestAppVersionTask::IPCAppCheckNewestAppVersionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 QZWCOMMHLCLOUD* requests, const char* packageName,
                                                                 int32_t, const char* platform,
                                                                 QZWAppVersionInfo_s* block)
    : IPCAppPackageCheckTask(outRequestId, context, requests, packageName, platform, block) {}

int32_t IPCAppCheckNewestAppVersionTask::Send(int32_t) {
  return pRequests->GetNewestAppVersion(acPackage, acPlatform, "en_US", pContext->GetCommOutQueue(1));
}

int32_t IPCAppCheckNewestAppVersionTask::ReadReply(QZWAppVersionInfo_s* reply) {
  // Must stay paired with the request in Send: both package checks fill the same block type, so
  // the compiler would also accept the other check's reader here.
  return pRequests->OnGetNewestAppVersion(iCommRequestId, reply);
}
