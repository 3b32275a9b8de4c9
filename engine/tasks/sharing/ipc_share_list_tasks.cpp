// The share list tasks and the intimate share read (see the header).
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/sharing/ipc_share_tasks.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Fetches share lists from the cloud page by page into the share context, and reads single
// intimate shares. Each paged task calls Ready in OnStart, sends a request from the mark acSeqId,
// and in OnResponse reads the page, hands its records to the share context and lets NextPage
// decide whether the same step runs again. All pages go through one buffer, so its records must be
// handed over before the next read. The owner walk covers intimate and then social shares; the
// sharer walk is followed by local steps that save the list and update device marks.
const char kShareListCategory[] = "ipc";
const int32_t kListStepIntimate = 10;
const int32_t kListStepSocial = 11;
const int32_t kListStepSave = 13;
const int32_t kListStepDevices = 14;

// Null when there is no context or no cloud object. Ready checks this at the start, and the Send
// methods of the paged tasks then use the result without a check.
QZWCOMMHLCLOUD* ShareCloud(IPCAPPCONTEXT* context) {
  return context != nullptr ? static_cast<QZWCOMMHLCLOUD*>(context->GetDefaultCloudComm()) : nullptr;
}

void ShareListEndLog() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: ##### get share list end\n");
}

}  // namespace

// ---- the page walk ----

IPCSharePagedTask::IPCSharePagedTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1),
      page(new (std::nothrow) QZWShareInfo_s[IPC_SHARE_PAGE_SIZE]) {}

// On null the task has already been ended with IPC_ERR, so OnStart simply returns. A page buffer
// that could not be allocated is noticed here, because the constructor uses the non-throwing new.
ShareListContext* IPCSharePagedTask::Ready() {
  ShareListContext* shares = pContext->GetShareListContext();
  if (shares != nullptr && ShareCloud(pContext) != nullptr && page) return shares;
  iErrorCode = IPC_ERR;
  SetStep(-1);
  return nullptr;
}

// Gives the number of records, 0 for an empty page, or -1 on failure. The reader's own code stays
// in iSubCode while iErrorCode takes the general error.
int32_t IPCSharePagedTask::ReadPage(IPCShareReader reader) {
  QZWCOMMHLCLOUD* cloud = ShareCloud(pContext);
  if (cloud == nullptr || !page) {
    iErrorCode = IPC_ERR;
    return -1;
  }
  // The buffer is reused for every page; without clearing, a field the reader leaves unset would
  // still show a record of the page before.
  memset(page.get(), 0, sizeof(QZWShareInfo_s) * IPC_SHARE_PAGE_SIZE);
  int count = 0;
  iSubCode = (cloud->*reader)(iCommRequestId, page.get(), IPC_SHARE_PAGE_SIZE, &count);
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return -1;
  }
  return count;
}

// Moves the mark to the last record's seqId and gives 1 when another page should be asked for.
// Only a full page suggests more: a full page followed by a short one ends after two requests,
// while a list ending exactly on a page boundary costs one extra request that brings no records.
// IPC_SHARE_PAGE_MAX ends a walk whose pages stay full.
int32_t IPCSharePagedTask::NextPage(int32_t count) {
  if (count <= 0) return 0;
  UtilCopyTextN(acSeqId, sizeof(acSeqId), page[count - 1].seqId, sizeof(page[count - 1].seqId));
  ++iPages;
  return count >= IPC_SHARE_PAGE_SIZE && iPages < IPC_SHARE_PAGE_MAX ? 1 : 0;
}

// Needed between two walks of one task: the second must not continue from the last record of the
// first, and it gets the full page allowance again.
void IPCSharePagedTask::ResetMark() {
  UtilCopyText(acSeqId, sizeof(acSeqId), "-1");
  iPages = 0;
}

// ---- IPCAppGetShareListAsOwnerTask ----

IPCAppGetShareListAsOwnerTask::IPCAppGetShareListAsOwnerTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCSharePagedTask(outRequestId, context) {}

int32_t IPCAppGetShareListAsOwnerTask::OnStart() {
  ShareListContext* shares = Ready();
  if (shares == nullptr) return 0;
  // Emptied here, on the executor, so a task that was never posted leaves
  // the list as it was.
  shares->RefreshDeviceShareState(1);
  // A large account reads many pages: each has its command time-out and
  // the pages are bounded, so the task's lifetime does not apply.
  SetRunOnExecutor(0);
  return SetStep(kListStepIntimate);
}

int32_t IPCAppGetShareListAsOwnerTask::Send(int32_t step) {
  QZWCOMMHLCLOUD* cloud = ShareCloud(pContext);
  RecordQueue* q = CommAnswerQueue();
  if (step == kListStepIntimate) return cloud->GetIntimateShareListForOwner(acSeqId, IPC_SHARE_PAGE_SIZE, kShareListCategory, q);
  return cloud->GetShareInfoSocialListByPage(acSeqId, IPC_SHARE_PAGE_SIZE, kShareListCategory, q);
}

int32_t IPCAppGetShareListAsOwnerTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  int32_t count = ReadPage(step == kListStepIntimate ? &QZWCOMMHLCLOUD::OnGetIntimateShareListForOwner
                                                 : &QZWCOMMHLCLOUD::OnGetShareInfoSocialListByPage);
  if (count < 0) return SetStep(-1);
  ShareListContext* shares = pContext->GetShareListContext();
  // Merged before the next request goes out, because ReadPage clears the buffer.
  if (count > 0) shares->MergeShareList(page.get(), count, 1);
  if (NextPage(count) != 0) return SetStep(step);
  if (step == kListStepIntimate) {
    ResetMark();
    return SetStep(kListStepSocial);
  }
  // Reached once both walks are through, so the flags are worked out from intimate and social
  // shares together.
  shares->RefreshShareFlags(1);
  return SetStep(-1);
}

int32_t IPCAppGetShareListAsOwnerTask::OnStop() {
  ShareListEndLog();
  ShareListContext* shares = pContext->GetShareListContext();
  if (shares != nullptr) {
    // This runs after a failed fetch too, with whatever pages were merged before the error.
    shares->ExportSharersToFriends();
    // Only a whole fetch makes the list current: after a failed one the
    // next load asks the cloud again.
    if (iErrorCode == IPC_OK) shares->SetSharesChanged(0);
  }
  return PostResultFormatted(478, 479, 480, -1, -1, -1, nullptr);
}

// ---- IPCAppGetShareListAsSharerTask ----

IPCAppGetShareListAsSharerTask::IPCAppGetShareListAsSharerTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               int32_t deviceCheck)
    : IPCSharePagedTask(outRequestId, context), iDeviceCheck(deviceCheck) {
  iListType = 0;
}

int32_t IPCAppGetShareListAsSharerTask::OnStart() {
  ShareListContext* shares = Ready();
  if (shares == nullptr) return 0;
  // The argument 0 selects the list of shares received, where the owner task passes 1.
  shares->RefreshDeviceShareState(0);
  return SetStep(kListStepIntimate);
}

int32_t IPCAppGetShareListAsSharerTask::Send(int32_t step) {
  if (step == kListStepIntimate) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorShare:: ##### get share list start\n");
    return ShareCloud(pContext)->GetIntimateShareListForSharer(acSeqId, IPC_SHARE_PAGE_SIZE, kShareListCategory,
                                                               CommAnswerQueue());
  }
  ShareListContext* shares = pContext->GetShareListContext();
  // Entered only when the page walk ended without an error, so a failed fetch does not replace the
  // saved list with part of a new one.
  if (step == kListStepSave) {
    IPCSqlite* sql = pContext->GetSqlContext();
    if (sql != nullptr && sql->IsOpen()) {
      // Held across both the list access and the save, so the list cannot change while it is
      // written out. A failed save is logged and does not fail the task.
      shares->Lock();
      int32_t saved = sql->SaveSharerInfo(shares->GetShareList(0));
      shares->Unlock();
      if (saved != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: sharer list not saved\n");
    }
    shares->RefreshShareFlags(0);
    pContext->PostBroadcast(2, 0, 1, 0);
    // No answer will come for this step, so Send picks the next step itself and kNoRequest says
    // that nothing was sent.
    SetStep(iDeviceCheck != 0 ? kListStepDevices : -1);
    return kNoRequest;
  }
  // The devices shared in are checked by the per-device hook, which has
  // nothing to ask in this system: the marks and permissions follow at once.
  pContext->ShareListChangedHook(nullptr);
  shares->MarkSharedDevices();
  shares->ApplySharerPermissions();
  SetStep(-1);
  return kNoRequest;
}

// Only the intimate step sends a request, so the answer handled here is a page of that walk.
int32_t IPCAppGetShareListAsSharerTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  FetchPeerIp(ShareCloud(pContext), iCommRequestId);
  int32_t count = ReadPage(&QZWCOMMHLCLOUD::OnGetIntimateShareListForSharer);
  if (count < 0) return SetStep(-1);
  if (count > 0) pContext->GetShareListContext()->MergeShareList(page.get(), count, 0);
  return SetStep(NextPage(count) != 0 ? step : kListStepSave);
}

int32_t IPCAppGetShareListAsSharerTask::OnStop() {
  ShareListEndLog();
  return PostResultFormatted(478, 479, 480, -1, -1, -1, nullptr);
}

// ---- IPCAppGetIntimateShareListAsOwnerTask ----

IPCAppGetIntimateShareListAsOwnerTask::IPCAppGetIntimateShareListAsOwnerTask(uint32_t* outRequestId,
                                                                             IPCAPPCONTEXT* context, int32_t mode,
                                                                             const char* deviceOrSharer,
                                                                             int32_t subDevice)
    : IPCSharePagedTask(outRequestId, context), iMode(mode) {
  const char* text = deviceOrSharer != nullptr ? deviceOrSharer : "";
  // Only the fields of the chosen mode are filled; Send and OnResponse test the same mode before
  // they use them.
  if (iMode == kBySharer) {
    UtilCopyText(acSharer, sizeof(acSharer), text);
  } else {
    UtilCopyText(acDeviceId, sizeof(acDeviceId), text);
    snprintf(acSubDevice, sizeof(acSubDevice), "%d", (int)subDevice);
  }
}

int32_t IPCAppGetIntimateShareListAsOwnerTask::OnStart() {
  ShareListContext* shares = Ready();
  if (shares == nullptr) return 0;
  if (iMode == kBySharer) {
    shares->FindSharesOfAccount(acSharer);
    return SetStep(kListStepIntimate);
  }
  int64_t deviceId = -1;
  {
    // Only the numeric id leaves this block, so the share context is not called while the device
    // list is locked.
    IPCDeviceListLock hold(pContext);
    IPCDEVICE* d = pContext->GetDeviceListContext()->FindDeviceByText(nullptr, 0, 0, acDeviceId);
    if (d != nullptr) deviceId = d->GetDeviceID();
  }
  // A device id that names no cloud device removes nothing.
  if (deviceId != -1) shares->FindSharesOfDevice(deviceId, (int32_t)strtol(acSubDevice, nullptr, 10));
  // The fetch goes ahead even for an unknown device, because the request names the device by its
  // text and not by the number looked up above.
  return SetStep(kListStepIntimate);
}

int32_t IPCAppGetIntimateShareListAsOwnerTask::Send(int32_t) {
  QZWCOMMHLCLOUD* cloud = ShareCloud(pContext);
  if (iMode == kBySharer) {
    return cloud->GetIntimateShareListBySharerForOwner(acSeqId, IPC_SHARE_PAGE_SIZE, kShareListCategory, acSharer,
                                                       CommAnswerQueue());
  }
  return cloud->GetIntimateShareListByDeviceForOwner(acSeqId, IPC_SHARE_PAGE_SIZE, acDeviceId, acSubDevice,
                                                     CommAnswerQueue());
}

int32_t IPCAppGetIntimateShareListAsOwnerTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  int32_t count = ReadPage(iMode == kBySharer ? &QZWCOMMHLCLOUD::OnGetIntimateShareListBySharerForOwner
                                              : &QZWCOMMHLCLOUD::OnGetIntimateShareListByDeviceForOwner);
  if (count < 0) return SetStep(-1);
  // The reply leaves out what the request named: the records get it back.
  for (int32_t i = 0; i < count; ++i) {
    QZWShareInfo_s& r = page[i];
    if (iMode == kBySharer) {
      UtilCopyText(r.sharerUserName, sizeof(r.sharerUserName), acSharer);
    } else {
      UtilCopyText(r.deviceId, sizeof(r.deviceId), acDeviceId);
      UtilCopyText(r.subDevice, sizeof(r.subDevice), acSubDevice);
    }
  }
  if (count > 0) pContext->GetShareListContext()->SetShareList(page.get(), count, 1);
  return SetStep(NextPage(count) != 0 ? step : -1);
}

int32_t IPCAppGetIntimateShareListAsOwnerTask::OnStop() {
  ShareListEndLog();
  ShareListContext* shares = pContext->GetShareListContext();
  if (shares != nullptr) {
    // Done after a failure as well, since earlier pages may already be in the list. The changed
    // mark is left alone, because this fetch covers one device or one account and not the whole
    // owner list.
    shares->RefreshShareFlags(1);
    shares->ExportSharersToFriends();
  }
  return PostResultFormatted(478, 479, 480, -1, -1, -1, nullptr);
}

// ---- IPCAppGetIntimateShareInfoTask ----

IPCAppGetIntimateShareInfoTask::IPCAppGetIntimateShareInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const char* shareId)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1) {
  UtilCopyText(acShareId, sizeof(acShareId), shareId != nullptr ? shareId : "");
}

int32_t IPCAppGetIntimateShareInfoTask::OnStart() {
  // Checked once here, so that Send and OnResponse can use both objects directly.
  if (ShareCloud(pContext) == nullptr || pContext->GetShareListContext() == nullptr) {
    iErrorCode = IPC_ERR;
    SetStep(-1);
  }
  return 0;
}

int32_t IPCAppGetIntimateShareInfoTask::Send(int32_t) {
  return ShareCloud(pContext)->GetIntimateShareInfo(acShareId, CommAnswerQueue());
}

int32_t IPCAppGetIntimateShareInfoTask::OnResponse(int32_t) {
  // A failed read ends with the general IPC_ERR, while the reader's own code is kept in iSubCode
  // by the assignment inside the condition.
  if (iErrorCode == IPC_OK) {
    std::unique_ptr<QZWShareInfo_s> record(new (std::nothrow) QZWShareInfo_s());
    if (!record) {
      iErrorCode = IPC_ERR;
    } else if ((iSubCode = ShareCloud(pContext)->OnGetIntimateShareInfo(iCommRequestId, record.get())) != 0) {
      iErrorCode = IPC_ERR;
    } else {
      // Of the whole record only the sequence number is stored. A knock task with refresh waits
      // for this result and then picks the number up through GetShareIndex.
      pContext->GetShareListContext()->SetShareState(acShareId, record->seqNum);
    }
  }
  return SetStep(-1);
}

int32_t IPCAppGetIntimateShareInfoTask::OnStop() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: ##### get intimate shareInfo end\n");
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}
