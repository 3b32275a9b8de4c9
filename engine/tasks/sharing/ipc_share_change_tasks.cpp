// The share tasks that change shares: the cancel of any mix of shares and
// the add or change of one social share, each with the knock of the devices
// whose shares changed (see the header).
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/sharing/ipc_share_tasks.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Send and OnResponse branch on these numbers; which kind is being cancelled is also kept in
// iKind, since the knock step serves both.
const int32_t kCancelStepIntimate = 10;
const int32_t kCancelStepSocial = 11;
const int32_t kCancelStepKnock = 12;

// The cast is unchecked, so the context's default cloud comm has to be a QZWCOMMHLCLOUD; a null
// comm stays null and is tested in OnStart.
QZWCOMMHLCLOUD* ChangeCloud(IPCAPPCONTEXT* context) {
  return context != nullptr ? static_cast<QZWCOMMHLCLOUD*>(context->GetDefaultCloudComm()) : nullptr;
}

}  // namespace

// ---- the knock ----

QZWShareEntry_s IPCShareChangeTask::KnockEntry(const char* shareId, const char* subDevice, int32_t seq) {
  QZWShareEntry_s e;
  memset(&e, 0, sizeof(e));
  UtilCopyText(e.shareId, sizeof(e.shareId), shareId);
  UtilCopyText(e.subDevice, sizeof(e.subDevice), subDevice);
  e.seq = seq;
  return e;
}

// Tells one device of its changed shares through a request of its own. That is why kNoRequest is
// returned in both cases: this step has no cloud answer of its own to wait for.
int32_t IPCShareChangeTask::SendKnock(int64_t deviceId, const std::vector<QZWShareEntry_s>& entries,
                                      int32_t shareType) {
  DeviceRef ref{deviceId, 0, -1};
  uint32_t id = 0;
  int32_t r = pContext->CloudReqKnockShare(&id, &ref, entries.data(), (int32_t)entries.size(), 1, shareType, 0);
  if (r != IPC_OK) {
    // The device cannot be told: waiting for it to be listed would only
    // end in the task's lifetime, so the failure is kept now.
    iErrorCode = r;
    iSubCode = 0;
    KnockAnswered();
    // On failure no result will come to drive OnResponse, so the same two calls are made here, and
    // the next step is set before Send returns.
    AfterKnock();
  } else {
    iLoginRequestId = (int32_t)id;  // the machine waits for the knock's result
  }
  return kNoRequest;
}

void IPCShareChangeTask::KnockAnswered() {
  if (iErrorCode == IPC_OK) return;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
         "IPCAppExecutorShare:: the device was not told of the share change: %d (%d)\n", iErrorCode, iSubCode);
  // Only the first failure is kept; later ones are just logged. If the second and third of three
  // devices fail, the task reports the second's codes.
  if (iKnockError == IPC_OK) {
    iKnockError = iErrorCode;
    iKnockSubCode = iSubCode;
  }
  // The cloud holds the change: the other devices are still told.
  iErrorCode = IPC_OK;
  iSubCode = 0;
}

void IPCShareChangeTask::ReportKnockFailure() {
  // An error of the task itself outranks a kept knock failure. OnStop has to call this before it
  // posts the result, or the failure would be lost.
  if (iErrorCode != IPC_OK || iKnockError == IPC_OK) return;
  iErrorCode = iKnockError;
  iSubCode = iKnockSubCode;
}

// ---- IPCAppCancelShareTask ----

IPCAppCancelShareTask::IPCAppCancelShareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t mode,
                                             const std::vector<IPCShareInfo>* list)
    : IPCShareChangeTask(outRequestId, context, nullptr, -1), iMode(mode != 0 ? 1 : 0) {
  // The copy must stay unchanged after OnStart, because groups and order hold pointers into it.
  if (list != nullptr) shares = *list;
}

int32_t IPCAppCancelShareTask::OnStart() {
  if (ChangeCloud(pContext) == nullptr || pContext->GetShareListContext() == nullptr) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  for (const IPCShareInfo& s : shares) {
    // Whatever is not intimate counts as social, kind 1.
    int32_t kind = s.shareKind != IPC_SHARE_INTIMATE ? 1 : 0;
    groups[kind][std::make_pair(s.deviceId, s.channel)].push_back(&s);
  }
  for (int32_t kind = 0; kind < 2; ++kind) {
    // order is the flat list the cloud batches are cut from, and groups is what the knocks walk. A
    // batch may therefore span several devices while each knock still names one device's shares.
    for (const auto& g : groups[kind]) order[kind].insert(order[kind].end(), g.second.begin(), g.second.end());
  }
  // Social shares go first; nothing to cancel ends at once with success.
  if (!order[1].empty()) return StartKind(1);
  if (!order[0].empty()) return StartKind(0);
  return SetStep(-1);
}

int32_t IPCAppCancelShareTask::StartKind(int32_t kind) {
  iKind = kind;
  // Each kind is worked through from its own start. Callers check that its list is not empty,
  // which the batch size and the first knock rely on.
  offset = 0;
  return SetStep(kind == 1 ? kCancelStepSocial : kCancelStepIntimate);
}

int32_t IPCAppCancelShareTask::Send(int32_t step) {
  if (step == kCancelStepKnock) {
    std::vector<QZWShareEntry_s> entries;
    // A cancelled share is named by its id alone.
    for (const IPCShareInfo* s : cursor->second) entries.push_back(KnockEntry(s->shareId, "", 0));
    // Groups are keyed by device and channel but the knock takes only the device id, so a device
    // with shares on two channels gets two knocks.
    return SendKnock(cursor->first.first, entries, iKind);
  }
  const std::vector<const IPCShareInfo*>& list = order[iKind];
  // The last batch may be short: if the limit were 20, 45 shares would go as 20, 20 and 5. The
  // size is kept in a member because OnResponse must remove exactly these shares.
  batch = std::min(list.size() - offset, (size_t)IPC_SHARE_CANCEL_BATCH);
  std::vector<QZWShareItem_s> items(batch);
  for (size_t i = 0; i < batch; ++i) {
    memset(&items[i], 0, sizeof(items[i]));
    UtilCopyText(items[i].shareId, sizeof(items[i].shareId), list[offset + i]->shareId);
  }
  QZWCOMMHLCLOUD* cloud = ChangeCloud(pContext);
  RecordQueue* q = CommAnswerQueue();
  // Social shares use one call for both modes; intimate ones are deleted as owner or given up as
  // sharer.
  if (step == kCancelStepSocial) return cloud->CancelSocialShareInfo(items.data(), (int)batch, q);
  if (iMode == 1) return cloud->DeleteIntimateShareListForOwner(items.data(), (int)batch, q);
  return cloud->CancelIntimateShareListForSharer(items.data(), (int)batch, q);
}

int32_t IPCAppCancelShareTask::OnResponse(int32_t step) {
  if (step == kCancelStepKnock) {
    KnockAnswered();
    return AfterKnock();
  }
  // A failed batch ends the task without knocks for this kind; batches that went through before it
  // stay cancelled and removed.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  const std::vector<const IPCShareInfo*>& list = order[iKind];
  std::vector<std::string> ids;
  for (size_t i = 0; i < batch; ++i) ids.push_back(list[offset + i]->shareId);
  // Removing after each batch keeps the local lists in step with the cloud even if a later batch
  // fails.
  pContext->GetShareListContext()->RemoveShares(ids, iMode);
  offset += batch;
  if (offset < list.size()) return SetStep(step);
  // The knocks start only when the kind's last batch is done.
  cursor = groups[iKind].begin();
  return SetStep(kCancelStepKnock);
}

int32_t IPCAppCancelShareTask::AfterKnock() {
  if (++cursor != groups[iKind].end()) return SetStep(kCancelStepKnock);
  // The test of iKind lets the intimate shares follow the social ones once; without it the
  // intimate kind would start again after its own knocks.
  if (iKind == 1 && !order[0].empty()) return StartKind(0);
  return SetStep(-1);
}

int32_t IPCAppCancelShareTask::OnStop() {
  ReportKnockFailure();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: ##### cancel share end\n");
  ShareListContext* context = pContext->GetShareListContext();
  // This runs after a failure too, since some batches may have changed the lists. As owner the
  // share flags are refreshed; as sharer the remaining ids are saved, the hook is told and the
  // shared devices are marked again.
  if (context != nullptr && iMode == 1) {
    context->RefreshShareFlags(1);
  } else if (context != nullptr) {
    context->SaveShareIds();
    pContext->ShareListChangedHook(nullptr);
    context->MarkSharedDevices();
  }
  return PostResultFormatted(484, 485, 486, -1, -1, -1, nullptr);
}

// ---- the social share tasks ----

namespace {

// The step of each of the four phases (share, share again with its id,
// read back, knock), as each task numbers them.
const int32_t kSocialSteps[2][4] = {{10, 13, 11, 12}, {10, 11, 12, 13}};

}  // namespace

IPCAppSocialShareTask::IPCAppSocialShareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                             const IPCShareInfo* given, int32_t modify)
    : IPCShareChangeTask(outRequestId, context, nullptr, -1), iModify(modify != 0 ? 1 : 0) {
  if (given != nullptr) share = *given;
}

int32_t IPCAppSocialShareTask::OnStart() {
  ShareListContext* context = pContext->GetShareListContext();
  record.reset(new (std::nothrow) QZWShareInfo_s());
  // The order of the tests matters: context and record must be known to be non-null before the
  // record is built.
  if (ChangeCloud(pContext) == nullptr || context == nullptr || !record ||
      context->BuildSocialShareInfo(record.get(), &share) != IPC_OK) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  iPhase = 0;
  // iPhase counts 0 to 3 for both tasks and drives the logic; only the step number differs. An add
  // runs steps 10, 13, 11, 12 and a change runs 10, 11, 12, 13.
  return SetStep(kSocialSteps[iModify][0]);
}

int32_t IPCAppSocialShareTask::Send(int32_t) {
  QZWCOMMHLCLOUD* cloud = ChangeCloud(pContext);
  RecordQueue* q = CommAnswerQueue();
  switch (iPhase) {
    // Both phases send the same record, but in phase 1 it carries the share id that the answer to
    // phase 0 gave.
    case 0:
    case 1:
      return cloud->ShareDeviceSocial(record.get(), q);
    case 2:
      return cloud->GetShareInfoSocialForApp(acShareId, q);
    default: {
      int64_t deviceId = share.deviceId;
      // By now the record is the one read back, so the sub device and sequence number are the
      // cloud's, not those first sent.
      std::vector<QZWShareEntry_s> entries = {KnockEntry(record->shareId, record->subDevice, record->seqNum)};
      return SendKnock(deviceId, entries, IPC_SHARE_SOCIAL);
    }
  }
}

int32_t IPCAppSocialShareTask::OnResponse(int32_t) {
  if (iPhase == 3) {
    KnockAnswered();
    return AfterKnock();
  }
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCOMMHLCLOUD* cloud = ChangeCloud(pContext);
  if (iPhase < 2) {
    char id[IPC_SHARE_ID_BYTES] = {};
    iSubCode = cloud->OnShareDeviceSocial(iCommRequestId, id, sizeof(id));
    // A share without an id cannot be read back nor named again.
    if (iSubCode != 0 || id[0] == '\0') {
      iErrorCode = IPC_ERR;
      return SetStep(-1);
    }
    // Two copies are needed: the record's names the share in the second send, and acShareId
    // outlives the clearing of the record and serves the read back and the add's result.
    UtilCopyText(acShareId, sizeof(acShareId), id);
    UtilCopyText(record->shareId, sizeof(record->shareId), id);
  } else {
    // Cleared so that no field of the sent record is left among those read back.
    memset(record.get(), 0, sizeof(*record));
    iSubCode = cloud->OnGetShareInfoSocialForApp(iCommRequestId, record.get());
    if (iSubCode != 0) {
      iErrorCode = IPC_ERR;
      return SetStep(-1);
    }
    // The share enters the local list only from the read back, not from what the caller gave.
    pContext->GetShareListContext()->SetShareList(record.get(), 1, 1);
  }
  // Phase 3 returns above, so the index into the step table stays within 0 to 3.
  ++iPhase;
  return SetStep(kSocialSteps[iModify][iPhase]);
}

// One social share concerns one device, so there is no next knock.
int32_t IPCAppSocialShareTask::AfterKnock() { return SetStep(-1); }

int32_t IPCAppSocialShareTask::OnStop() {
  ReportKnockFailure();
  if (iModify != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: ##### modify share end\n");
    return PostResultFormatted(481, 482, 483, -1, -1, -1, nullptr);
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: ##### add social share end\n");
  // Only the add returns the share id in its result.
  return PostResultFormatted(475, 476, 477, 2, -1, -1, acShareId);
}
