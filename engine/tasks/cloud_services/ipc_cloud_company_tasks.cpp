// The company share service tasks and the request functions that post them.
#include "engine/tasks/cloud_services/ipc_cloud_company_tasks.h"

#include <algorithm>

#include "engine/context/cloud_service_context.h"
#include "engine/context/cloud_storage_device_entry.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The service states the company services are listed in: using, unused.
const int kCompanyListedStates[] = {1, 4};
// Worked out from the array, so it gives 2 for the two states above and follows along when a state
// is added or dropped.
const int kCompanyListedStateCount = static_cast<int>(sizeof(kCompanyListedStates) / sizeof(kCompanyListedStates[0]));

}  // namespace

// The request is withdrawn before the base's cancel runs. With no request object, or a request id
// that is not above 0, there is nothing to withdraw and only the base's cancel takes effect.
int32_t IPCCloudCompanyShareTask::Cancel() {
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (service != nullptr && iCommRequestId > 0) service->CancelMethod(iCommRequestId);
  return IPCCloudServiceBaseExecutorTask::Cancel();
}

// ---- add or remove device channels in batches ----

int32_t IPCAppCloudCompanyDeviceBatchTask::AddInputDevice(const CloudStorageDeviceEntry& entry) {
  // Called before the task is posted, once for each device. The entry's own identity is turned
  // into the cloud's device id and channel; errorCode stays 0 from the zeroed record, and the copy
  // appended does not depend on the caller's entry afterwards.
  CloudStorageDeviceChannelId id;
  entry.GetDeviceChannelId(&id);
  QZWSimpleDeviceResult_s device = {};
  UtilCopyText(device.deviceId, sizeof(device.deviceId), id.cloudDeviceId);
  device.channelId = id.channelId;
  return inputs.AppendCopy(device) == 0 ? IPC_OK : IPC_ERR;
}

// Step 11 comes first even for an empty input list, which goes out as one batch of 0 devices.
int32_t IPCAppCloudCompanyDeviceBatchTask::OnStart() { return SetStep(kBatchStep); }

// Step 12 posts another task and so has no cloud request of its own, which kNoRequest reports.
// Step 11 copies the next slice of inputs into batch and sends it as an add or a removal,
// depending on iRemove.
int32_t IPCAppCloudCompanyDeviceBatchTask::Send(int32_t step) {
  if (step == kReloadStep) {
    uint32_t reload = 0;
    // The 1 sends the reload's result to the internal queue, where this task can wait for it,
    // instead of to the application's.
    const int32_t posted = pContext->CloudReqGetValidDevicesOfCompanyShare(&reload, 1);
    if (posted != IPC_OK) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: company share reload not posted (%d)\n",
             posted);
      // The devices were already changed when the reload cannot be posted, so iErrorCode is left
      // alone: the failure is logged and the task finishes with the batches' outcome.
      SetState(EXECUTOR_TASK_FINISH);
      return kNoRequest;
    }
    // Awaited as a sub-task: its result comes on internal-appout.
    iLoginRequestId = static_cast<int32_t>(reload);
    return kNoRequest;
  }
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (service == nullptr) return IPC_ERR;
  const int32_t total = inputs.Count();
  // With 250 inputs and a maximum of 100 the cursor stands at 0, 100 and 200 when the batches are
  // cut, which gives 100, 100 and 50 devices.
  iBatchCount = std::min<int32_t>(total - iCursor, QZW_COMPANY_DEVICE_BATCH_MAX);
  if (iBatchCount < 0) iBatchCount = 0;
  // The batch is a copy because the answer is later written into it; inputs keeps the devices as
  // they were given.
  for (int32_t i = 0; i < iBatchCount; ++i) batch[i] = *inputs.Get(iCursor + i);
  iCursor += QZW_COMPANY_DEVICE_BATCH_MAX;
  return iRemove != 0 ? service->DeleteDevice(batch, iBatchCount, CommAnswerQueue())
                      : service->AddDevice(batch, iBatchCount, CommAnswerQueue());
}

// For a batch, the outcome of each device moves from batch to results and the next step is chosen.
// For the reload, the batches' codes are put back over whatever the reload returned.
int32_t IPCAppCloudCompanyDeviceBatchTask::OnResponse(int32_t step) {
  if (step == kReloadStep) {
    // The reload's answer ends the task; the batches' outcome stands.
    if (iErrorCode != IPC_OK) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: company share reload failed (%d)\n",
             iErrorCode);
    }
    // By now iErrorCode holds the reload's code. A failed batch leaves before its code is saved,
    // so the saved code is IPC_OK whenever step 12 is reached, and OnStop goes on to judge the
    // devices one by one.
    iErrorCode = iBatchError;
    iSubCode = iBatchSubCode;
    return SetStep(-1);
  }
  QZWCommHLCloudService* service = CloudBizService(pContext);
  // A failed batch ends the task at once: later batches are not sent and no reload is posted.
  // OnStop then leaves the code as it is, whatever earlier batches achieved.
  if (iErrorCode != IPC_OK || service == nullptr) return SetStep(-1);
  // The answers are read into the batch as sent, no more than were sent. A
  // device the reply leaves out keeps its entry, marked unanswered first:
  // a device the cloud said nothing of was not done.
  for (int32_t i = 0; i < iBatchCount; ++i) batch[i].errorCode = IPC_ERR;
  const int32_t commId = iCommRequestId;
  if (iRemove != 0) {
    service->OnDeleteDevice(batch, iBatchCount, commId);
  } else {
    service->OnAddDevice(batch, iBatchCount, commId);
  }
  for (int32_t i = 0; i < iBatchCount; ++i) {
    // A result that cannot be kept would leave the outcome unknown.
    if (results.AppendCopy(batch[i]) != 0) {
      iErrorCode = IPC_ERR;
      return SetStep(-1);
    }
  }
  // Saved before step 12 can begin, because the reload's answer arrives in the same two fields.
  iBatchError = iErrorCode;
  iBatchSubCode = iSubCode;
  // The cursor moved on by a full batch when this one was sent. For 250 inputs it is 100, then
  // 200, which asks for another batch, and then 300, which leads to the reload.
  return SetStep(iCursor < inputs.Count() ? kBatchStep : kReloadStep);
}

// Turns the devices' codes into the task's result, but only when no request failed. Codes -5 and 0
// count as success because one device was done; -5 and -7 give IPC_ERR_SERVER with sub-code -5.
int32_t IPCAppCloudCompanyDeviceBatchTask::OnStop() {
  if (iErrorCode == IPC_OK) {
    // One device done is enough; none done, or none answered, is the
    // cloud's refusal with the first device's code.
    bool anyDone = false;
    // A code of 0 or above means done. The mark that OnResponse puts on unanswered devices has to
    // stay below 0 for this test to hold.
    for (int32_t i = 0; i < results.Count() && !anyDone; ++i) anyDone = results.Get(i)->errorCode >= 0;
    if (!anyDone) {
      iErrorCode = IPC_ERR_SERVER;
      iSubCode = results.IsEmpty() ? 0 : results.GetFirst()->errorCode;
    }
  }
  return IPCCloudServiceBaseExecutorTask::OnStop();
}

// ---- the company services ----

IPCAppCloudGetCompanyServicesTask::IPCAppCloudGetCompanyServicesTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                     uint8_t restart)
    : IPCCloudCompanyShareTask(outRequestId, context), bRestart(restart) {}

// The task keeps no page position. It takes the number of services already stored as the offset,
// so with 20 stored the next page starts at 20, while the restart flag starts at 0 again. That is
// why the store is needed before anything is sent.
int32_t IPCAppCloudGetCompanyServicesTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = CloudBizService(pContext);
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (service == nullptr || store == nullptr) return IPC_ERR;
  const int32_t start = bRestart != 0 ? 0 : store->GetCompanyShareServiceCount();
  return service->GetCompanyServiceListByPage(start, IPC_COMPANY_SERVICE_PAGE, kCompanyListedStates, kCompanyListedStateCount,
                                              CommAnswerQueue());
}

int32_t IPCAppCloudGetCompanyServicesTask::OnResponse(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (iErrorCode != IPC_OK || service == nullptr) return SetStep(-1);
  QZWCompanyShareServiceInfo_s records[IPC_COMPANY_SERVICE_PAGE] = {};
  int total = 0, count = 0;
  // The reader's code becomes the task's own, so an unreadable page skips the store below and is
  // reported by the result.
  iErrorCode = service->OnGetCompanyServiceListByPage(&total, records, IPC_COMPANY_SERVICE_PAGE, &count,
                                                      iCommRequestId);
  if (iErrorCode == IPC_OK) {
    // The restart flag has to match the offset used in Send: a page read from 0 replaces the list,
    // and a page read from the stored count is added behind it.
    pContext->GetCloudServiceContext()->SetCompanyShareServiceList(records, count, bRestart);
  }
  return SetStep(-1);
}

// ---- the current company service ----

int32_t IPCAppCloudGetCurCompanyShareServiceTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = CloudBizService(pContext);
  return service != nullptr ? service->GetCompanyServiceInfo(CommAnswerQueue()) : IPC_ERR;
}

int32_t IPCAppCloudGetCurCompanyShareServiceTask::OnResponse(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = CloudBizService(pContext);
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  // A failed request leaves the service stored earlier in place; only an answer that arrived may
  // overwrite it.
  if (iErrorCode != IPC_OK || service == nullptr || store == nullptr) return SetStep(-1);
  // A reply without a readable state stores an empty service, which the
  // context reports as none.
  QZWCompanyShareServiceInfo_s current = {};
  service->OnGetCompanyServiceInfo(&current, iCommRequestId);
  store->SetCurCompanyShareService(&current);
  return SetStep(-1);
}

// ---- the valid devices of the company share ----

int32_t IPCAppCloudGetValidDevicesOfCompanyShareTask::Send(int32_t step) {
  (void)step;
  // iStart is 0 for the first page, and OnResponse moves it on before asking for this step again,
  // so one Send serves the whole run of pages.
  QZWCommHLCloudService* service = CloudBizService(pContext);
  return service != nullptr ? service->GetDeviceListByPage(iStart, QZW_COMPANY_DEVICE_BATCH_MAX, CommAnswerQueue())
                            : IPC_ERR;
}

// Stores one page and decides whether another is needed. The pages reach the context one at a
// time, so the stored set is partial until the last one is in.
int32_t IPCAppCloudGetValidDevicesOfCompanyShareTask::OnResponse(int32_t step) {
  QZWCommHLCloudService* service = CloudBizService(pContext);
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (iErrorCode != IPC_OK || service == nullptr || store == nullptr) return SetStep(-1);
  int count = 0;
  int total = 0;
  iErrorCode = service->OnGetDeviceListByPage(&total, page, QZW_COMPANY_DEVICE_BATCH_MAX, &count, iCommRequestId);
  // A failure on a later page ends the run but does not take back the pages stored before it.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  iTotal = total;
  QZWCompanyShareDevice_s entries[QZW_COMPANY_DEVICE_BATCH_MAX];
  for (int i = 0; i < count; ++i) {
    // Only the id and the channel go to the store; the record's result code has no place in the
    // set.
    UtilCopyText(entries[i].deviceId, sizeof(entries[i].deviceId), page[i].deviceId);
    entries[i].channelId = page[i].channelId;
  }
  // The flag is 1 only for the page at 0, which replaces the old set even when it is empty. Later
  // pages have to pass 0 or they would wipe out those before them.
  store->SetValidDevicesOfCompanyShare(entries, count, iStart == 0 ? 1 : 0);
  // An empty page ends the paging: a total that says more than the cloud
  // lists would otherwise be asked for page after page.
  if (count > 0 && iTotal - iStart > QZW_COMPANY_DEVICE_BATCH_MAX) {
    // A total of 250 gives pages at 0, 100 and 200, as 250 and 150 exceed 100 but 50 does not. A
    // total of 200 stops after the page at 100, because exactly 100 were left.
    iStart += QZW_COMPANY_DEVICE_BATCH_MAX;
    return SetStep(step);
  }
  return SetStep(-1);
}

// ---- one device channel's membership ----

IPCAppCloudInquireDevInCompanyServiceTask::IPCAppCloudInquireDevInCompanyServiceTask(uint32_t* outRequestId,
                                                                                     IPCAPPCONTEXT* context,
                                                                                     const char* cloudDeviceId,
                                                                                     int32_t channel)
    : IPCCloudCompanyShareTask(outRequestId, context), iDeviceChannel(channel < 0 ? 0 : channel) {
  // The copy is bounded by the buffer, which holds 64 characters and the terminator. A negative
  // channel has already become 0, so the request names the first channel.
  if (cloudDeviceId != nullptr) UtilCopyText(acDeviceId, sizeof(acDeviceId), cloudDeviceId);
}

int32_t IPCAppCloudInquireDevInCompanyServiceTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = CloudBizService(pContext);
  return service != nullptr ? service->IsDeviceInCompanyService(acDeviceId, iDeviceChannel, CommAnswerQueue())
                            : IPC_ERR;
}

int32_t IPCAppCloudInquireDevInCompanyServiceTask::OnResponse(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (iErrorCode != IPC_OK || service == nullptr) return SetStep(-1);
  // The reader fills the membership flag and its return value becomes the task's error code, which
  // keeps "not in a service" apart from "could not be read".
  iErrorCode = service->OnIsDeviceInCompanyService(&iInService, iCommRequestId);
  return SetStep(-1);
}

// Posted on failure too. If no answer was read the value is still its initial 0, so the value
// alone does not tell a device outside the services from an inquiry that failed.
int32_t IPCAppCloudInquireDevInCompanyServiceTask::OnStop() {
  return PostResultFormatted(537, 538, 540, 1, -1, iInService, nullptr);
}

// ---- request functions ----

// Gives the batch task the entries' device channels and posts it; a task
// that cannot keep them all is not posted.
static int32_t CompanyPostBatch(IPCAPPCONTEXT* context, IPCAppCloudCompanyDeviceBatchTask* task,
                                const CloudStorageDeviceEntry* entries, int32_t count) {
  // Takes over the task from its caller: it is either deleted here or handed to PostTask, and
  // callers must not use it afterwards. A count of 0 skips the loop and posts the task with no
  // devices.
  for (int32_t i = 0; i < count; ++i) {
    if (task->AddInputDevice(entries[i]) != IPC_OK) {
      // Nothing else holds the task before it is posted, so it has to be freed here.
      delete task;
      return IPC_ERR;
    }
  }
  return context->PostTask(task, 1);
}

int32_t IPCAPPCONTEXT::CloudReqAddValidDevicesForCompany(uint32_t* outId, const CloudStorageDeviceEntry* entries,
                                                         int32_t count) {
  // Null entries are accepted only with a count of 0. The check comes before the task is created,
  // so a refused call has nothing to free.
  if (count < 0 || (count > 0 && entries == nullptr)) return IPC_ERR_ARGUMENT;
  return CompanyPostBatch(this, new IPCAppCloudAddValidDevicesForCompanyTask(outId, this), entries, count);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteValidDevicesForCompany(uint32_t* outId, const CloudStorageDeviceEntry* entries,
                                                            int32_t count) {
  if (count < 0 || (count > 0 && entries == nullptr)) return IPC_ERR_ARGUMENT;
  return CompanyPostBatch(this, new IPCAppCloudDeleteValidDevicesForCompanyTask(outId, this), entries, count);
}

int32_t IPCAPPCONTEXT::CloudReqGetCompanyServices(uint32_t* outId, uint8_t restart) {
  return PostTask(new IPCAppCloudGetCompanyServicesTask(outId, this, restart), 1);
}

int32_t IPCAPPCONTEXT::CloudReqGetCurCompanyShareService(uint32_t* outId) {
  return PostTask(new IPCAppCloudGetCurCompanyShareServiceTask(outId, this), 1);
}

// An internalQueue of 1 is what the batch task uses to receive the reload's result itself; any
// other value keeps the task's default queue. The queue is chosen before posting, because the task
// may run on the executor thread straight after.
int32_t IPCAPPCONTEXT::CloudReqGetValidDevicesOfCompanyShare(uint32_t* outId, int32_t internalQueue) {
  IPCAppCloudGetValidDevicesOfCompanyShareTask* task = new IPCAppCloudGetValidDevicesOfCompanyShareTask(outId, this);
  if (internalQueue == 1) task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}

int32_t IPCAPPCONTEXT::CloudReqInquireDevInCompanyService(uint32_t* outId, const char* cloudDeviceId,
                                                          int32_t channel) {
  // Only a null id is refused. A negative channel is accepted and asked about as 0.
  if (cloudDeviceId == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAppCloudInquireDevInCompanyServiceTask(outId, this, cloudDeviceId, channel), 1);
}
