// The channel-service handler tasks and the request functions that post them.
#include "engine/tasks/cloud_services/ipc_cloud_service_command_tasks.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "engine/tasks/cloud_services/ipc_owner_share.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// How a task reports: the generic result, or a value of what it read (a
// number as the message value, a time as its payload).
enum ReportKind { REPORT_PLAIN, REPORT_VALUE, REPORT_PAYLOAD };

// One row per command, found by using the command as the index. The rows must therefore stay in
// the order of the Command enum; a command added in the middle without its row would shift the way
// all later ones report.
struct CommandRow {
  const char* name;
  ReportKind report;
};

// The array size is fixed by kCommandCount. A row left out at the end would be zero-filled by the
// language, giving a null name and REPORT_PLAIN.
const CommandRow kCommands[IPCAppCloudChannelServiceTask::kCommandCount] = {
    {"checkProbation", REPORT_PLAIN},     {"getServiceInfo", REPORT_PLAIN},
    {"enableService", REPORT_PLAIN},      {"startService", REPORT_PLAIN},
    {"getPredictServiceEndTime", REPORT_PAYLOAD}, {"getEventCountOfDate", REPORT_VALUE},
    {"getLatestPackageInfo", REPORT_VALUE},       {"getEventCalendar", REPORT_PLAIN},
    {"getEventListByPage", REPORT_PLAIN},         {"getServiceTransferableDeviceListByPage", REPORT_PLAIN},
    {"getServiceListByPage", REPORT_PLAIN},       {"openProbationService", REPORT_PLAIN},
    {"transferService", REPORT_PLAIN},
};

// The package states a channel's list is asked for: using, paused, unused.
const int kListedStates[] = {1, 2, 4};
// The page sizes asked for are far below kReadMax, so an answer that brings more records than
// requested still fits the read buffers.
const int32_t kServicePage = 20;

// Records one answer is read into.
const int32_t kReadMax = 400;
const int32_t kTransferPage = 20;
const int32_t kEventPage = 10;

}  // namespace

// The strings are copied because the task outlives the request function that supplied them. Each
// is optional, as a command fills in only the arguments it uses. Negative channel numbers, for the
// source as well as the destination, become 0.
IPCAppCloudChannelServiceTask::IPCAppCloudChannelServiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             Command command, const IPCChannelServiceArgs& a)
    : IPCBaseCloudServiceCommandTask(outRequestId, context),
      eCommand(command),
      iChannel(a.channel < 0 ? 0 : a.channel),
      iKind(a.kind),
      iEnable(a.enable),
      iFirstPage(a.firstPage),
      iDeviceType(a.deviceType),
      iDestChannel(a.destChannel < 0 ? 0 : a.destChannel) {
  if (a.deviceId != nullptr) UtilCopyText(acDeviceId, sizeof(acDeviceId), a.deviceId);
  if (a.serviceId != nullptr) UtilCopyText(acServiceId, sizeof(acServiceId), a.serviceId);
  if (a.date != nullptr) UtilCopyText(acDate, sizeof(acDate), a.date);
  if (a.endDate != nullptr) UtilCopyText(acEndDate, sizeof(acEndDate), a.endDate);
  if (a.destDeviceId != nullptr) UtilCopyText(acDestDeviceId, sizeof(acDestDeviceId), a.destDeviceId);
}

// Builds the one request that belongs to the command; its answer is read in OnResponse under
// iCommRequestId. The paged commands also work out here where the page starts, from what earlier
// requests left in the cloud-service context.
int32_t IPCAppCloudChannelServiceTask::Send() {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s == nullptr) return IPC_ERR;
  RecordQueue* answers = pContext->GetCommOutQueue(1);
  switch (eCommand) {
    case kCheckProbation:
      // An account-wide check has no device, so null is passed instead of the acDeviceId buffer,
      // which would otherwise reach the request as a non-null pointer.
      return s->CheckProbation(iKind == IPC_SERVICE_KIND_ACCOUNT ? nullptr : acDeviceId, iKind, answers);
    case kGetServiceInfo:
      return s->GetServiceInfo(acDeviceId, iChannel, iKind, answers);
    case kEnableService:
      // One command covers both directions: any non-zero iEnable switches the service on, 0
      // switches it off.
      return iEnable != 0 ? s->EnableService(acDeviceId, iChannel, acServiceId, answers)
                          : s->DisableService(acDeviceId, iChannel, acServiceId, answers);
    case kStartService:
      return s->StartService(acDeviceId, iChannel, acServiceId, answers);
    case kGetPredictEndTime:
      return s->GetPredictServiceEndTime(acDeviceId, iChannel, acServiceId, answers);
    case kGetEventCountOfDate:
      // The owner share is a temporary that lives until the end of this whole statement, so its id
      // can be used during the call. Keeping the result of Id() in a variable for a later
      // statement would outlive the object it came from.
      return s->GetEventCountOfDate(acDeviceId, iChannel, acDate, IPCOwnerShare(pContext, acDeviceId, iChannel).Id(),
                                    answers);
    case kGetLatestServiceInfo:
      return s->GetLatestPackageInfo(acDeviceId, iChannel, answers);
    case kGetEventCalendar:
      return s->GetEventCalendar(acDeviceId, iChannel, acDate, acEndDate,
                                 IPCOwnerShare(pContext, acDeviceId, iChannel).Id(), answers);
    case kGetEvents: {
      QZWEventListPage page;
      page.deviceId = acDeviceId;
      page.channelId = iChannel;
      // The next page goes on from the cursor the last page stored with
      // its events (the list of this request, not the day list's).
      CloudServiceContext* store = pContext->GetCloudServiceContext();
      // The condition groups as (first page or no store) ? -1 : cursor. A first page thus ignores
      // any cursor left by an earlier listing of the same channel.
      page.startTimestamp = iFirstPage != 0 || store == nullptr ? -1 : store->GetCloudStorageEventCursor(acDeviceId, iChannel);
      page.endTimestamp = -1;
      page.limit = kEventPage;
      return s->GetEventListByPage(page, IPCOwnerShare(pContext, acDeviceId, iChannel).Id(), answers);
    }
    case kGetDevicesForTransfer: {
      CloudServiceContext* store = pContext->GetCloudServiceContext();
      // iStart is a member because ReadPage needs it again to work out where the following page
      // begins.
      iStart = iFirstPage != 0 || store == nullptr ? 0 : store->GetDevicesForTransferTotal();
      return s->GetServiceTransferableDeviceListByPage(iStart, kTransferPage, iKind, answers);
    }
    case kGetServiceList: {
      CloudServiceContext* store = pContext->GetCloudServiceContext();
      // The value the store keeps for this channel and kind is used as the start offset of the
      // next page; a first page starts at 0.
      iStart = iFirstPage != 0 || store == nullptr ? 0 : store->GetChannelServiceState(acDeviceId, iChannel, iKind);
      // The number of states is computed from the array, so adding a state to kListedStates needs
      // no change here.
      return s->GetServiceListByPage(acDeviceId, iChannel, iStart, kServicePage, kListedStates,
                                     (int)(sizeof(kListedStates) / sizeof(kListedStates[0])), iKind, answers);
    }
    case kOpenProbation:
      return s->OpenProbationService(acDeviceId, iChannel, iDeviceType, iKind, answers);
    case kTransferService:
      // The destination pair goes first and the device that has the service second. Both pairs
      // have the same types, so the compiler would not notice them being swapped.
      return s->TransferService(acDestDeviceId, iDestChannel, acDeviceId, iChannel, iKind, answers);
    default:
      return IPC_ERR;
  }
}

// Reads the answer to the list request, then sends a second request for the channel's current
// service and waits for it within the same response step. The caller has already checked that the
// service and the store exist.
int32_t IPCAppCloudChannelServiceTask::ReadServiceList() {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  std::vector<QZWCloudServiceInfo_s> services(kReadMax);
  int total = -1, count = 0;
  int r = s->OnGetServiceListByPage(&total, services.data(), kReadMax, &count, iCommRequestId, iKind);
  // On a reader error nothing is stored and the second request is not sent; OnResponse turns the
  // code into the task's result.
  if (r != 0) return r;
  // The count is limited to the size of the buffer: if the reader reported 450 records, only the
  // 400 that the vector can hold would be passed on.
  store->SetChannelServiceList(acDeviceId, iChannel, total, services.data(), std::min(count, kReadMax), iFirstPage,
                               iKind);
  // The channel's current service beside its list. Its answer does not
  // change the list's result: the list was read and stored.
  const int32_t listCode = iErrorCode, listSub = iSubCode;
  int32_t infoId = s->GetServiceInfo(acDeviceId, iChannel, iKind, pContext->GetCommOutQueue(1));
  // Only a positive value is a request id that can be waited for. A request that could not be
  // sent, or got no good answer, simply leaves the service info unread.
  if (infoId > 0 && WaitForComm(infoId) == IPC_OK) {
    // A local sub code is used so that the outcome of this side request stays out of the task's
    // own iSubCode.
    int32_t sub = 0;
    pContext->DoGetServiceInfo(&sub, acDeviceId, iChannel, infoId, iKind);
  }
  iErrorCode = listCode;
  iSubCode = listSub;
  return 0;
}

// The list answers: a latest package, calendar days, a page of events, a
// page of devices. 0, or the reader's code (nothing stored then).
int32_t IPCAppCloudChannelServiceTask::ReadPage() {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  int count = 0;
  switch (eCommand) {
    case kGetLatestServiceInfo: {
      // Zeroed first, so llRead becomes 0 rather than an undefined value when the reader fails
      // before filling it in.
      QZWCloudServiceInfo_s latest{};
      int r = s->OnGetLatestPackageInfo(&latest, iCommRequestId);
      // The product id is what this command reports as its message value.
      llRead = latest.productId;
      return r;
    }
    case kGetEventCalendar: {
      std::vector<char[QZW_EVENT_DATE_BYTES]> days(kReadMax);
      int r = s->OnGetEventCalendar(days.data(), kReadMax, &count, iCommRequestId);
      if (r != 0) return r;
      // The reader's fixed-size strings are copied one by one into the store's own date type,
      // limited to what the read buffer holds.
      std::vector<IPCCloudDate_s> dates(std::min(count, kReadMax));
      for (size_t i = 0; i < dates.size(); ++i) UtilCopyText(dates[i].date, sizeof(dates[i].date), days[i]);
      // An answer without days does not touch the store.
      if (!dates.empty()) store->SetEventCalendarDates(acDeviceId, iChannel, dates.data(), (int32_t)dates.size());
      return 0;
    }
    case kGetEvents: {
      std::vector<QZWCloudStorageEvent_s> events(kReadMax);
      int64_t next = 0;
      int r = s->OnGetEventListByPage(events.data(), kReadMax, &count, &next, iCommRequestId);
      if (r != 0) return r;
      // The next cursor is stored together with the events, and Send fetches it when a later
      // request asks for a page that is not the first. The first-page flag goes along so that the
      // store can tell a new listing from a continued one.
      store->SetCloudStorageEventList(acDeviceId, iChannel, events.data(), std::min(count, kReadMax), next,
                                      iFirstPage);
      return 0;
    }
    // OnResponse sends four commands here and the other three have their own case, so this branch
    // handles the devices for transfer.
    default: {
      std::vector<QZWCloudStorageDeviceForServiceTransfer_s> devices(kReadMax);
      int total = 0;
      int r = s->OnGetServiceTransferableDeviceListByPage(&total, devices.data(), kReadMax, &count, iCommRequestId);
      if (r != 0) return r;
      const int32_t n = std::min(count, kReadMax);
      // The flag is turned round for the store: 0 for a first page, 1 for a page that continues
      // the list.
      store->SetDevicesForTransferList(devices.data(), n, iFirstPage != 0 ? 0 : 1);
      // Despite its name, the stored total is the number of devices read so far, which is the
      // start of the next page. A first page of 20 stores 0 + 20; the next request starts at 20
      // and, if it brings 7 devices, stores 27.
      store->SetDevicesForTransferTotal(iStart + n);
      return 0;
    }
  }
}

// Reads the answer according to the command, stores what belongs in the context and leaves in
// llRead the value ReportResult may post. Commands whose answer carries nothing to read return the
// code they came with.
int32_t IPCAppCloudChannelServiceTask::OnResponse() {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  CloudServiceContext* store = pContext != nullptr ? pContext->GetCloudServiceContext() : nullptr;
  // This command is handled before the general error check, because the peer address is wanted for
  // failed requests as well. The answer itself is read only when the request succeeded.
  if (eCommand == kGetServiceInfo && s != nullptr) {
    // The address of the cloud that answered, whatever the answer.
    if (iErrorCode == IPC_OK) {
      int32_t sub = 0;
      iErrorCode = pContext->DoGetServiceInfo(&sub, acDeviceId, iChannel, iCommRequestId, iKind);
      iSubCode = sub;
    }
    FetchPeerIp(s, iCommRequestId);
    return iErrorCode;
  }
  // From here on the request is known to have succeeded, so the cases below may read the answer
  // without checking iErrorCode again.
  if (iErrorCode != IPC_OK || s == nullptr) return iErrorCode;
  int32_t read = 0;
  switch (eCommand) {
    case kCheckProbation: {
      int probation = 0;
      read = s->OnCheckProbation(&probation, iCommRequestId);
      // The state is stored either for the account or under the device id, matching the way Send
      // asked for it.
      if (read == 0 && store != nullptr) {
        if (iKind == IPC_SERVICE_KIND_ACCOUNT) {
          store->SetProbationState(probation, iKind);
        } else {
          store->SetDeviceProbationState(acDeviceId, probation, iKind);
        }
      }
      llRead = probation;
      break;
    }
    case kGetPredictEndTime: {
      int64_t end = 0;
      // The time is what matters; a reply without it reports 0.
      s->OnGetPredictServiceEndTime(&end, iCommRequestId);
      llRead = end;
      return iErrorCode;
    }
    case kGetEventCountOfDate: {
      int count = 0;
      read = s->OnGetEventCountOfDate(&count, iCommRequestId);
      // Set even when the read failed; ReportResult posts it only if the code is still IPC_OK.
      llRead = count;
      break;
    }
    case kGetLatestServiceInfo:
    case kGetEventCalendar:
    case kGetEvents:
    case kGetDevicesForTransfer:
      if (store == nullptr) return iErrorCode;
      read = ReadPage();
      break;
    case kGetServiceList:
      if (store == nullptr) return iErrorCode;
      read = ReadServiceList();
      break;
    case kOpenProbation:
    case kTransferService:
      // Reached only after a successful request, since failures returned above. A refused opening
      // or transfer therefore marks nothing.
      MarkChangedChannels();
      return iErrorCode;
    default:
      return iErrorCode;
  }
  if (read != 0) {
    // The reader's own code survives as the sub code, while the main code becomes the generic
    // error.
    iSubCode = read;
    iErrorCode = IPC_ERR;
  }
  return iErrorCode;
}

// Chooses the form of the result from the command's row. A count of 12 goes out as the message
// value 12, while the predicted end time goes out as the payload of a kind-1 result.
int32_t IPCAppCloudChannelServiceTask::ReportResult() {
  // Called for every command, although PostChannelService sets an event only when it was given a
  // name.
  EndStatisticsEvent();
  const CommandRow& row = kCommands[eCommand];
  // A failed value command falls through to the plain result at the end, so a count of 0 cannot be
  // mistaken for one the cloud gave. The value is narrowed to 32 bits here.
  if (row.report == REPORT_VALUE && iErrorCode == IPC_OK)
    return PostResultFormatted(537, 538, 540, 0, (int32_t)llRead, -1, nullptr);
  // The payload form keeps all 64 bits that a time needs. It is used whatever the code is, so the
  // receiver has to look at the result code before using the time.
  if (row.report == REPORT_PAYLOAD) return PostResultFormatted(537, 538, 540, 1, -1, llRead, nullptr);
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

// ---- request functions ----

namespace {

// Shared end of all the request functions, which check their arguments before they get here.
int32_t PostChannelService(IPCAPPCONTEXT* context, uint32_t* outId, IPCAppCloudChannelServiceTask::Command command,
                           const IPCChannelServiceArgs& args, const char* statistics) {
  IPCAppCloudChannelServiceTask* task = new IPCAppCloudChannelServiceTask(outId, context, command, args);
  // The event has to be set before posting: afterwards the task belongs to the context and may
  // already be running on the executor thread.
  if (statistics != nullptr) task->SetStatisticsEvent(0, 0, statistics, 1);
  return context->PostTask(task, 0);
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqCheckProbation(uint32_t* outId, const char* deviceId, int32_t kind) {
  IPCChannelServiceArgs a;
  a.deviceId = deviceId;
  a.kind = kind;
  // A missing device id is accepted only for the account-wide kind, the one case in which Send
  // passes no device.
  if (deviceId == nullptr && kind != IPC_SERVICE_KIND_ACCOUNT) return IPC_ERR_ARGUMENT;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kCheckProbation, a, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqGetServiceInfo(uint32_t* outId, const char* deviceId, int32_t channel, int32_t kind) {
  if (deviceId == nullptr) return IPC_ERR_ARGUMENT;
  IPCChannelServiceArgs a;
  a.deviceId = deviceId;
  a.channel = channel;
  a.kind = kind;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kGetServiceInfo, a,
                            kind != 0 ? "Kernel.ShareServerInfo" : "Kernel.CloudStorageServerInfo");
}

// A channel's service (the switches, the start and the predicted end).
static IPCChannelServiceArgs ServiceOfChannel(const char* deviceId, int32_t channel, const char* serviceId) {
  // Callers without a service pass null for serviceId; the constructor then skips that copy. The
  // pointers are only borrowed until the task has been built.
  IPCChannelServiceArgs a;
  a.deviceId = deviceId;
  a.channel = channel;
  a.serviceId = serviceId;
  return a;
}

int32_t IPCAPPCONTEXT::CloudReqEnableService(uint32_t* outId, const char* deviceId, int32_t channel,
                                             const char* serviceId, int32_t enable) {
  // Both ids are needed in either direction, as disabling names the service just as enabling does.
  if (deviceId == nullptr || serviceId == nullptr) return IPC_ERR_ARGUMENT;
  IPCChannelServiceArgs a = ServiceOfChannel(deviceId, channel, serviceId);
  a.enable = enable;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kEnableService, a, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqStartService(uint32_t* outId, const char* deviceId, int32_t channel,
                                            const char* serviceId) {
  if (deviceId == nullptr || serviceId == nullptr) return IPC_ERR_ARGUMENT;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kStartService,
                            ServiceOfChannel(deviceId, channel, serviceId), nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqGetPredictEndTime(uint32_t* outId, const char* deviceId, int32_t channel,
                                                 const char* serviceId) {
  if (deviceId == nullptr || serviceId == nullptr) return IPC_ERR_ARGUMENT;
  // The end time comes back as the payload of the result and is not stored in the context.
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kGetPredictEndTime,
                            ServiceOfChannel(deviceId, channel, serviceId), nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqGetEventCountOfDate(uint32_t* outId, const char* deviceId, int32_t channel,
                                                   const char* date) {
  // The date is required here because the constructor would silently skip a null one. The owner
  // share is not an argument: Send looks it up when the request goes out.
  if (deviceId == nullptr || date == nullptr) return IPC_ERR_ARGUMENT;
  IPCChannelServiceArgs a = ServiceOfChannel(deviceId, channel, nullptr);
  a.date = date;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kGetEventCountOfDate, a, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqGetLatestServiceInfo(uint32_t* outId, const char* deviceId, int32_t channel) {
  if (deviceId == nullptr) return IPC_ERR_ARGUMENT;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kGetLatestServiceInfo,
                            ServiceOfChannel(deviceId, channel, nullptr), nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqStorageGetEventCalendar(uint32_t* outId, const char* deviceId, int32_t channel,
                                                       const char* startDate, const char* endDate) {
  // The calendar needs both ends of its range. The start travels in the date argument, which the
  // single-day count uses too.
  if (deviceId == nullptr || startDate == nullptr || endDate == nullptr) return IPC_ERR_ARGUMENT;
  IPCChannelServiceArgs a = ServiceOfChannel(deviceId, channel, nullptr);
  a.date = startDate;
  a.endDate = endDate;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kGetEventCalendar, a, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqStorageGetEvents(uint32_t* outId, const char* deviceId, int32_t channel,
                                                int32_t firstPage) {
  if (deviceId == nullptr) return IPC_ERR_ARGUMENT;
  IPCChannelServiceArgs a = ServiceOfChannel(deviceId, channel, nullptr);
  // Non-zero starts the listing again; 0 goes on from the cursor that the previous page of this
  // channel stored.
  a.firstPage = firstPage;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kGetEvents, a, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqStorageGetDevicesForTransfer(uint32_t* outId, int32_t append, int32_t kind) {
  // The request concerns no particular device, so the place for the request id is the only
  // argument checked, and it is refused with IPC_ERR rather than the argument error.
  if (outId == nullptr) return IPC_ERR;
  IPCChannelServiceArgs a;
  a.kind = kind;
  // append is the opposite of firstPage. With append 1, firstPage is 0, Send starts at the stored
  // total and the page is added to the list; with append 0 the listing starts again at 0.
  a.firstPage = append != 0 ? 0 : 1;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kGetDevicesForTransfer, a, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqGetServiceList(uint32_t* outId, const char* deviceId, int32_t channel, int32_t firstPage,
                                              int32_t kind) {
  if (deviceId == nullptr) return IPC_ERR_ARGUMENT;
  IPCChannelServiceArgs a = ServiceOfChannel(deviceId, channel, nullptr);
  // The flag decides the start offset in Send and is handed on to the store with the services that
  // were read.
  a.firstPage = firstPage;
  // The kind is used for the list as well as for the service info that is read after it.
  a.kind = kind;
  return PostChannelService(this, outId, IPCAppCloudChannelServiceTask::kGetServiceList, a, nullptr);
}
