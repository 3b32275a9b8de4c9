// The group share tasks and the intimate share switch (see the header).
#include "engine/tasks/sharing/ipc_share_group_tasks.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <utility>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Shares devices with accounts in batches, and switches one device channel's intimate shares off
// or on. An add or modify task chooses which of its shares supply accounts and which supply
// records, and Prepare builds both tables. SendBatch then sends a slice of the records and
// BatchAnswered reads its results, the share step repeating until none remain; a modify goes on to
// the knock step. Prepare must succeed first, since the sends rely on its tables and null checks.
// The switch task makes one request and writes the accepted answers back to the share list.
const int32_t kGroupStepShare = 10;
const int32_t kGroupStepKnock = 11;

// The sub-device a share names: its channel on a recorder or a
// multi-sensor camera, else 0.
void GroupSubDevice(const IPCShareInfo& share, char* out, size_t size) {
  // On a recorder or multi-sensor share, channel 3 becomes "3"; a plain camera gives "0" even if
  // its channel field holds something else.
  snprintf(out, size, "%d", share.nvrFlag != 0 || share.multiSensorFlag != 0 ? share.channel : 0);
}

}  // namespace

// ---- what the add and the modify task share ----

IPCShareGroupTask::IPCShareGroupTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                     const std::vector<IPCShareInfo>* list)
    : IPCShareChangeTask(outRequestId, context, nullptr, -1) {
  // The shares are copied, so the pointers that OnStart collects point into this task's own vector
  // and stay valid while Prepare reads them.
  if (list != nullptr) shares = *list;
}

// All checks come before the first request, so false means nothing was sent; iErrorCode already
// holds the reason and the caller only has to end the task.
bool IPCShareGroupTask::Prepare(const std::vector<const IPCShareInfo*>& accounts,
                                const std::vector<const IPCShareInfo*>& sent) {
  ShareListContext* context = pContext->GetShareListContext();
  if (CloudBizService(pContext) == nullptr || context == nullptr) {
    iErrorCode = IPC_ERR;
    return false;
  }
  if (accounts.size() > QZW_SHARE_GROUP_ACCOUNTS_MAX) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: %d accounts are more than a share group takes\n",
           (int)accounts.size());
    iErrorCode = IPC_ERR_ARGUMENT;
    return false;
  }
  // One id serves the whole task: it goes into each record and, as text, into every batch, so
  // batches sent apart carry the same share group.
  const int64_t group = ShareListContext::MakeShareRequestId();
  snprintf(acGroupId, sizeof(acGroupId), "%lld", (long long)group);
  iAccountCount = (int32_t)accounts.size();
  accountTable.reset(new char[accounts.size()][QZW_SHARE_TEXT_BYTES]());
  for (size_t i = 0; i < accounts.size(); ++i) {
    const char* sharer = accounts[i]->sharer;
    // A sharer that fills its field without a terminator is refused, because the copy below is
    // given no source length.
    if (memchr(sharer, '\0', sizeof(accounts[i]->sharer)) == nullptr) {
      iErrorCode = IPC_ERR_ARGUMENT;
      return false;
    }
    UtilCopyText(accountTable[i], QZW_SHARE_TEXT_BYTES, sharer);
  }
  iRecordCount = (int32_t)sent.size();
  records.reset(new QZWShareInfo_s[sent.size()]());
  for (size_t j = 0; j < sent.size(); ++j) {
    if (context->BuildDeviceShareInfo(&records[j], sent[j], group) != IPC_OK) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: device %lld of a share is not listed\n",
             (long long)sent[j]->deviceId);
      iErrorCode = IPC_ERR_NO_DEVICE;
      return false;
    }
  }
  iNext = 0;
  return true;
}

// With 45 records and a limit of 20, three calls send 20, 20 and 5. iNext moves only in
// BatchAnswered, so iBatch has to keep the size until the answer arrives.
int32_t IPCShareGroupTask::SendBatch(int32_t limit) {
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (service == nullptr) return IPC_ERR;
  iBatch = std::min(iRecordCount - iNext, limit);
  // Sent is as good as changed: the owner list is fetched again even when
  // the answer never comes.
  pContext->GetShareListContext()->SetSharesChanged(1);
  return service->ShareDeviceListByGroup(acGroupId, accountTable.get(), iAccountCount, records.get() + iNext, iBatch,
                                         CommAnswerQueue());
}

// False means either that all records are done or that something failed; only iErrorCode tells
// which, so a caller that goes on afterwards has to check it.
bool IPCShareGroupTask::BatchAnswered() {
  iNext += iBatch;
  // Room for one result per record and account: 20 records for 9 accounts take 180.
  const int32_t room = iBatch * iAccountCount;
  std::unique_ptr<QZWShareItem_s[]> results(new QZWShareItem_s[room]());
  QZWShareItemsOut out = {results.get(), room, 0};
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (service == nullptr || service->OnShareDeviceListByGroup(iCommRequestId, &out) != 0) {
    iErrorCode = IPC_ERR;
    return false;
  }
  for (int32_t i = 0; i < out.count; ++i) {
    if (results[i].errorCode == 0) continue;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: the cloud refused a share of device %s: %d\n",
           results[i].deviceId, results[i].errorCode);
    iErrorCode = IPC_ERR_SERVER;
    iSubCode = results[i].errorCode;
    return false;
  }
  return iNext < iRecordCount;
}

// ---- IPCAppAddDeviceShareTask ----

int32_t IPCAppAddDeviceShareTask::OnStart() {
  if (shares.empty()) return SetStep(-1);
  std::vector<const IPCShareInfo*> accounts;
  std::vector<const IPCShareInfo*> pairs;
  std::set<std::string> seenAccounts;
  std::set<std::pair<int64_t, int32_t>> seenPairs;
  for (const IPCShareInfo& s : shares) {
    // Accounts and pairs are deduplicated separately. Shares (A, device 1, channel 0), (A, device
    // 1, channel 1) and (B, device 1, channel 0) give accounts A and B and two pairs, so B is sent
    // channel 1 as well. strnlen bounds the read because Prepare has not yet checked the
    // terminator.
    if (seenAccounts.insert(std::string(s.sharer, strnlen(s.sharer, sizeof(s.sharer)))).second) accounts.push_back(&s);
    if (seenPairs.insert(std::make_pair(s.deviceId, s.channel)).second) pairs.push_back(&s);
  }
  if (!Prepare(accounts, pairs)) return SetStep(-1);
  // Every record goes to every account: a request asks for at most
  // IPC_SHARE_GROUP_SHARES_MAX shares.
  iBatchLimit = std::min(IPC_SHARE_GROUP_BATCH, std::max(1, IPC_SHARE_GROUP_SHARES_MAX / iAccountCount));
  return SetStep(kGroupStepShare);
}

int32_t IPCAppAddDeviceShareTask::Send(int32_t step) {
  (void)step;
  return SendBatch(iBatchLimit);
}

int32_t IPCAppAddDeviceShareTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  return SetStep(BatchAnswered() ? step : -1);
}

int32_t IPCAppAddDeviceShareTask::OnStop() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: ##### add device share end\n");
  return PostResultFormatted(472, 473, 474, -1, -1, -1, nullptr);
}

// ---- IPCAppModifyDeviceShareTask ----

int32_t IPCAppModifyDeviceShareTask::OnStart() {
  if (shares.empty()) return SetStep(-1);
  // Unlike in the add task, nothing is deduplicated: every share counts as given, and the knocks
  // later walk the same vector.
  std::vector<const IPCShareInfo*> accounts;
  std::vector<const IPCShareInfo*> sent;
  if (iOneSharer != 0) {
    // Many devices, one account: every share's record, to the first
    // share's account.
    accounts.push_back(&shares[0]);
    for (const IPCShareInfo& s : shares) sent.push_back(&s);
  } else {
    // One device, many accounts: the first share's record, to each share's account.
    for (const IPCShareInfo& s : shares) accounts.push_back(&s);
    sent.push_back(&shares[0]);
  }
  if (!Prepare(accounts, sent)) return SetStep(-1);
  return SetStep(kGroupStepShare);
}

int32_t IPCAppModifyDeviceShareTask::Send(int32_t step) {
  if (step != kGroupStepKnock) return SendBatch(IPC_SHARE_GROUP_BATCH);
  char sub[16];
  std::vector<QZWShareEntry_s> entries;
  if (iOneSharer != 0) {
    // One knock per share, from the last to the first.
    const IPCShareInfo& s = shares[(size_t)iKnocksLeft - 1];
    GroupSubDevice(s, sub, sizeof(sub));
    entries.push_back(KnockEntry(s.shareId, sub, 0));
    return SendKnock(s.deviceId, entries, IPC_SHARE_INTIMATE);
  }
  for (const IPCShareInfo& s : shares) {
    GroupSubDevice(s, sub, sizeof(sub));
    entries.push_back(KnockEntry(s.shareId, sub, 0));
  }
  return SendKnock(shares[0].deviceId, entries, IPC_SHARE_INTIMATE);
}

int32_t IPCAppModifyDeviceShareTask::OnResponse(int32_t step) {
  // Handled ahead of the error checks below, and AfterKnock runs whatever the answer was, so one
  // failed knock does not keep the remaining devices from being told.
  if (step == kGroupStepKnock) {
    KnockAnswered();
    return AfterKnock();
  }
  if (iErrorCode != IPC_OK) return SetStep(-1);
  if (BatchAnswered()) return SetStep(step);
  // BatchAnswered is also false after a refusal; without this second check the devices would be
  // told of changes the cloud did not take.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  iKnocksLeft = iOneSharer != 0 ? (int32_t)shares.size() : 1;
  return SetStep(kGroupStepKnock);
}

// The knock just answered is counted off first, so a start value of 1 ends after one knock and 3
// after three.
int32_t IPCAppModifyDeviceShareTask::AfterKnock() { return SetStep(--iKnocksLeft > 0 ? kGroupStepKnock : -1); }

int32_t IPCAppModifyDeviceShareTask::OnStop() {
  ReportKnockFailure();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: ##### modify share end\n");
  return PostResultFormatted(481, 482, 483, -1, -1, -1, nullptr);
}

// ---- IPCAppChangeIntimateShareEnableStatusTask ----

IPCAppChangeIntimateShareEnableStatusTask::IPCAppChangeIntimateShareEnableStatusTask(
    uint32_t* outRequestId, IPCAPPCONTEXT* context, const std::vector<std::string>* disable,
    const std::vector<std::string>* enable, const char* deviceId, int32_t subDevice)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, deviceId, -1) {
  if (disable != nullptr) disableIds = *disable;
  if (enable != nullptr) enableIds = *enable;
  snprintf(acSubDevice, sizeof(acSubDevice), "%d", subDevice);
}

int32_t IPCAppChangeIntimateShareEnableStatusTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (service == nullptr) return IPC_ERR;
  return service->ChangeIntimateShareEnableStatus(acCloudDeviceId, acSubDevice, disableIds, enableIds,
                                                  CommAnswerQueue());
}

int32_t IPCAppChangeIntimateShareEnableStatusTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCommHLCloudService* service = CloudBizService(pContext);
  ShareListContext* context = pContext->GetShareListContext();
  std::vector<QZWShareItem_s> off(disableIds.size()), on(enableIds.size());
  QZWShareItemsOut disabled = {off.data(), (int)off.size(), 0};
  QZWShareItemsOut enabled = {on.data(), (int)on.size(), 0};
  // A null share context counts as a failed read, so the loop below can use the pointer without a
  // check.
  const int32_t read = service != nullptr && context != nullptr
                           ? service->OnChangeIntimateShareEnableStatus(iCommRequestId, &disabled, &enabled)
                           : IPC_ERR;
  if (read != IPC_OK) return CloudBizAnswerRead(this, IPC_ERR, "share switch", step);
  // An id the cloud refused keeps its word; the others follow the cloud.
  const struct {
    const QZWShareItemsOut* results;
    int32_t value;
  } lists[] = {{&disabled, 0}, {&enabled, 1}};
  for (const auto& l : lists) {
    for (int i = 0; i < l.results->count; ++i) {
      if (l.results->items[i].errorCode == 0) context->SetIntimateShareEnabled(l.results->items[i].shareId, l.value);
    }
  }
  return SetStep(-1);
}

int32_t IPCAppChangeIntimateShareEnableStatusTask::OnStop() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorShare:: ##### change share enable end\n");
  return IPCCloudServiceBaseExecutorTask::OnStop();
}
