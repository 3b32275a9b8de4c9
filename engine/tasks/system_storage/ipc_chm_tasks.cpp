// The channel-manager executor tasks (ipc_chm_tasks.h).
#include "engine/tasks/system_storage/ipc_chm_tasks.h"

#include <string.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Runs the recorder's channel management as step machines: OnStart picks the first step, Send
// issues its request, and OnResponse reads the answer and picks the next step, with -1 ending the
// task. The add seals the passwords, sends the cameras, then rereads the channel report, page by
// page if needed, and finally asks for the new camera's kind. Delete updates the local channel
// records itself after the recorder agrees, while discovery polls the recorder until its search is
// finished. Channel records are read and written under StorageListLock, and the preview orders are
// rebuilt once the records have changed.
const int32_t kStepAdd = 10;
const int32_t kStepReport = 11;
const int32_t kStepKind = 13;
// Step numbers belong to one task each, so 10 can mean an add there and a search here.
const int32_t kStepSearch = 10;
const int32_t kStepState = 11;
const int32_t kStepDelete = 11;
const int32_t kResultKindChannel = 5;
const int32_t kRecorderRefused = -10;
const int32_t kPagedKind = 1;

// List type 0 rebuilds the cloud order, 1 the local order, and another value such as -1 rebuilds
// both.
void RebuildPreviewOrder(IPCAPPCONTEXT* context, int32_t listType) {
  IPCDeviceListContext* list = context->GetDeviceListContext();
  if (list == nullptr) return;
  if (listType != 1) list->RebuildCloudPreviewOrder();
  if (listType != 0) list->RebuildLocalPreviewOrder();
}

}  // namespace

// ---- shared ----

int32_t IPCChmTaskBase::OnStop() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, -1, 0, 0, nullptr);
}

QZWCOMMHLIPC* IPCChmTaskBase::RequestObject() const { return IPCStorageRequestObject(pDevice); }

DeviceRoute IPCChmTaskBase::WholeDevice() const { return IPCStorageWholeDevice(pDevice, iListType); }

// Takes no lock itself; ReadReport calls it with the list lock held. A channel whose name cannot
// be formatted keeps its previous display name.
void IPCChmTaskBase::ComposeDisplayNames() {
  IPCChannelList* list = pDevice->GetChannelList();
  for (int32_t i = 0; i < list->Count(); ++i) {
    IPCChannel* c = list->Get(i);
    char name[IPC_CHANNEL_DISPLAY_NAME_SIZE];
    if (c != nullptr && IPCUtils::FormatChannelName(name, c->GetChannelId(), c->GetName(), c->IsAdded()) == 0) {
      c->SetDisplayName(name);
    }
  }
}

// ---- add ----

IPCAppDevChmAddDeviceTask::IPCAppDevChmAddDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     IPCDEVICE* device, int32_t listType,
                                                     const QZWChmAddCamera_s* entries, int32_t count, int32_t refresh)
    : IPCChmTaskBase(outRequestId, context, device, listType),
      cameras(),
      cipherTexts(),
      cameraCount(entries == nullptr || count < 0 ? 0 : (count > IPC_CHM_ADD_CAMERAS ? IPC_CHM_ADD_CAMERAS : count)),
      refreshOnly(refresh != 0 ? 1 : 0) {
  if (cameraCount > 0) memcpy(cameras, entries, sizeof(QZWChmAddCamera_s) * (size_t)cameraCount);
}

// OnStart wipes each password once it is sealed, but a refresh or a failed sealing leaves some
// untouched; this covers those.
IPCAppDevChmAddDeviceTask::~IPCAppDevChmAddDeviceTask() {
  for (int32_t i = 0; i < cameraCount; ++i) explicit_bzero(cameras[i].password, sizeof(cameras[i].password));
}

int32_t IPCAppDevChmAddDeviceTask::OnStart() {
  pageStart = 1;
  if (refreshOnly != 0) return SetStep(kStepReport);
  for (int32_t i = 0; i < cameraCount; ++i) {
    char* password = cameras[i].password;
    // The length is bounded by the field, so a password that fills it without a terminator is not
    // read past its end.
    int32_t length = (int32_t)strnlen(password, sizeof(cameras[i].password));
    if (length == 0) {
      // An empty password is sent as the literal text "null" instead of being encrypted.
      UtilCopyText(cipherTexts[i], IPC_CHM_CIPHER_BYTES, "null");
    } else if (IPCUtils::RsaEncryptWithDeviceKey2(password, length, cipherTexts[i]) < 1) {
      // Without the sealed form the password would have to travel clear.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: camera password not sealed, nothing added\n");
      iErrorCode = IPC_ERR;
      return SetStep(-1);
    }
    // Only the sealed text is needed from here on.
    explicit_bzero(password, sizeof(cameras[i].password));
  }
  // With no cameras to add, the task goes straight to reading the report.
  return SetStep(cameraCount > 0 ? kStepAdd : kStepReport);
}

// Paging needs both the recorder's support and more channels than fit in one page; otherwise one
// request fetches the whole report.
int32_t IPCAppDevChmAddDeviceTask::Paged() const {
  return pDevice->IsSupportGetByPage(kPagedKind) != 0 && pDevice->GetMaxChannels() > IPC_CHM_PAGE_CHANNELS ? 1 : 0;
}

int32_t IPCAppDevChmAddDeviceTask::Send(int32_t step) {
  StorageListLock lock(pContext);
  QZWCOMMHLIPC* ipc = RequestObject();
  if (ipc == nullptr) return IPC_ERR;
  if (step == kStepAdd) {
    const char* ciphers[IPC_CHM_ADD_CAMERAS];
    for (int32_t i = 0; i < cameraCount; ++i) ciphers[i] = cipherTexts[i];
    return ipc->ChmAddDevList(cameraCount, cameras, ciphers, CommAnswerQueue(), WholeDevice());
  }
  if (step == kStepReport) {
    return Paged() != 0 ? ipc->GetChnInfoByPage(pageStart, IPC_CHM_PAGE_CHANNELS, CommAnswerQueue(), WholeDevice())
                        : ipc->GetChmChnInfo(CommAnswerQueue(), WholeDevice());
  }
  if (step == kStepKind) {
    // addedChannelId comes from the recorder's reply and already counts from 1, so it is not
    // raised here.
    DeviceRoute route = DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), addedChannelId, 1);
    return ipc->GetDeviceBasicInfo(nullptr, 0, nullptr, CommAnswerQueue(), route);
  }
  return kNoRequest;
}

// Returns true when no further page is to be read, whether through completion or failure. The
// failed flag starts at 1 and is cleared after the last entry is stored, so each early return
// reports a failure. Entries stored before a bad one stay in the channel records.
bool IPCAppDevChmAddDeviceTask::ReadReport(int32_t* failed) {
  *failed = 1;
  StorageListLock lock(pContext);
  QZWCOMMHLIPC* ipc = RequestObject();
  if (ipc == nullptr) return true;
  int32_t n = ipc->GetChmChnInfoCount(iCommRequestId);
  // Drops the code left by the add step, so a later failure does not carry it.
  iSubCode = 0;
  if (n > IPC_CHM_REPORT_CHANNELS) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Too many device channel\n");
    return true;
  }
  // Done before the list is fetched and searched, so the lookups below work on the resized list.
  pDevice->ResizeChannelList();
  IPCChannelList* list = pDevice->GetChannelList();
  int32_t maxChannels = pDevice->GetMaxChannels();
  // Channels absent from the report must end up as not added, so all are cleared first. Doing this
  // on a later page would erase what the earlier pages stored.
  if (pageStart == 1) {
    for (int32_t i = 0; i < list->Count(); ++i) {
      list->Get(i)->SetAdded(0);
      list->Get(i)->SetCapabilityFlags("");
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    QZWChmChnInfo_s info;
    memset(&info, 0, sizeof(info));
    if (ipc->OnGetChmChnInfo(iCommRequestId, i, &info) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to peek channel info from comm stash\n");
      return true;
    }
    // Recorder ids count from 1 and list indexes from 0: id 1 is index 0. An id of 0 or above
    // maxChannels fails the whole report.
    IPCChannel* c = info.id >= 1 && info.id <= maxChannels ? list->FindChannel(info.id - 1) : nullptr;
    if (c == nullptr) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Channel id is too big or too small\n");
      return true;
    }
    c->SetOnline(info.online);
    c->SetMac((uint64_t)info.mac);
    c->SetAdded(1);
    c->SetCapabilityFlags(info.capability);
    c->SetName(info.name);
    c->SetManufacturer(info.manufacturers);
  }
  *failed = 0;
  // Tells whether this page reaches the last channel. If a page held 32 channels and the recorder
  // had 64, start 1 gives 33 against 65 and another page follows; start 33 gives 65 and the report
  // is complete.
  bool complete = Paged() == 0 || pageStart + IPC_CHM_PAGE_CHANNELS >= maxChannels + 1;
  // Names depend on the added flag, which is settled for all channels only after the last page.
  if (complete) ComposeDisplayNames();
  return complete;
}

int32_t IPCAppDevChmAddDeviceTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  if (step == kStepAdd) {
    int32_t code = 0;
    int32_t r = IPCStorageCall(pContext, pDevice, [&](QZWCOMMHLIPC* ipc) {
      return ipc->OnChmAddDevList(iCommRequestId, &code, &addedChannelId, replyAddress);
    });
    iSubCode = code;
    // Two failures are kept apart: an unreadable reply gives IPC_ERR, while a negative code inside
    // a readable reply gives kRecorderRefused, with that code in iSubCode.
    if (r < 0) {
      iErrorCode = IPC_ERR;
      return SetStep(-1);
    }
    if (code < 0) {
      iErrorCode = kRecorderRefused;
      return SetStep(-1);
    }
    return SetStep(kStepReport);
  }
  if (step == kStepReport) {
    int32_t failed = 0;
    bool complete = ReadReport(&failed);
    if (failed != 0) {
      iErrorCode = IPC_ERR;
      return SetStep(-1);
    }
    if (!complete) {
      // ReadReport and Send both work from pageStart, so it moves on only after the current page
      // has been stored.
      pageStart += IPC_CHM_PAGE_CHANNELS;
      return SetStep(kStepReport);
    }
    RebuildPreviewOrder(pContext, iListType);
    // The kind is asked for only if this was a real add and the recorder named a channel; a
    // refresh stops here.
    return SetStep(refreshOnly != 0 || addedChannelId < 1 ? -1 : kStepKind);
  }
  if (step == kStepKind) {
    QZWDeviceBasicInfo_s info;
    memset(&info, 0, sizeof(info));
    StorageListLock lock(pContext);
    QZWCOMMHLIPC* ipc = RequestObject();
    if (ipc == nullptr || ipc->OnGetDeviceBasicInfo(iCommRequestId, &info) != 0) {
      iErrorCode = IPC_ERR;
      return SetStep(-1);
    }
    int32_t kind = -1, subType = -1;
    IPCUtils::SplitStreamType(&kind, &subType, pContext->DeviceTypeToKind(info.deviceType));
    IPCChannel* c = pDevice->GetChannelList()->FindChannel(addedChannelId - 1);
    // Subtypes 0 to 4 are stored, others become -1. A channel without a record is skipped without
    // failing the task.
    if (c != nullptr) c->SetStreamType(subType >= 0 && subType <= 4 ? subType : -1);
  }
  return SetStep(-1);
}

// Posts the new channel as a 0-based index, so id 5 is reported as 4, along with the address from
// the add reply.
int32_t IPCAppDevChmAddDeviceTask::OnStop() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, kResultKindChannel,
                             addedChannelId - 1, 0, replyAddress);
}

// ---- delete ----

IPCAppDevChmDeleteDeviceTask::IPCAppDevChmDeleteDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           IPCDEVICE* device, int32_t listType, const int32_t* list,
                                                           int32_t count)
    : IPCChmTaskBase(outRequestId, context, device, listType),
      indexes(),
      indexCount(list == nullptr || count < 0 ? 0 : (count > QZW_CHM_DELETE_IDS ? QZW_CHM_DELETE_IDS : count)) {
  if (indexCount > 0) memcpy(indexes, list, sizeof(int32_t) * (size_t)indexCount);
}

int32_t IPCAppDevChmDeleteDeviceTask::OnStart() { return SetStep(kStepDelete); }

int32_t IPCAppDevChmDeleteDeviceTask::Send(int32_t step) {
  if (step != kStepDelete) return kNoRequest;
  int32_t ids[QZW_CHM_DELETE_IDS];
  // The recorder takes ids counted from 1: indexes 0 and 3 are sent as 1 and 4.
  for (int32_t i = 0; i < indexCount; ++i) ids[i] = indexes[i] + 1;
  return IPCStorageCall(pContext, pDevice, [&](QZWCOMMHLIPC* ipc) {
    return ipc->ChmDeleteDev(ids, indexCount, CommAnswerQueue(), WholeDevice());
  });
}

// The channel records are changed only after the recorder has accepted the deletion. They are
// marked as not added rather than removed, so the list keeps its length, and their display names
// are composed anew to match.
int32_t IPCAppDevChmDeleteDeviceTask::OnResponse(int32_t) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  {
    // The inner block ends the lock before the preview orders are rebuilt and the broadcast is
    // posted.
    StorageListLock lock(pContext);
    IPCChannelList* list = pDevice->GetChannelList();
    for (int32_t i = 0; i < indexCount; ++i) {
      IPCChannel* c = list->FindChannel(indexes[i]);
      if (c == nullptr) continue;
      c->SetAdded(0);
      c->SetCapabilityFlags("");
      char name[IPC_CHANNEL_DISPLAY_NAME_SIZE];
      if (IPCUtils::FormatChannelName(name, c->GetChannelId(), c->GetName(), 0) == 0) c->SetDisplayName(name);
    }
  }
  // The value -1 rebuilds both orders, whichever list the deletion came through.
  RebuildPreviewOrder(pContext, -1);
  pContext->PostBroadcast(kChannelsBroadcast, 0, 1, 0);
  return SetStep(-1);
}

// ---- discover ----

int32_t IPCAppDevChmDiscoverDeviceTask::OnStart() { return SetStep(kStepSearch); }

int32_t IPCAppDevChmDiscoverDeviceTask::Send(int32_t step) {
  // Holds back a state request until kPollMs has passed since the last unfinished answer; the
  // search itself is not delayed.
  if (step == kStepState && PlatClockMonotonicMs() - lastPollMs < kPollMs) return kNoRequest;
  return IPCStorageCall(pContext, pDevice, [this, step](QZWCOMMHLIPC* ipc) {
    return step == kStepSearch ? ipc->ChmDeviceDiscovery(CommAnswerQueue(), WholeDevice())
                               : ipc->ChmAutoRefresh(CommAnswerQueue(), WholeDevice());
  });
}

int32_t IPCAppDevChmDiscoverDeviceTask::OnResponse(int32_t step) {
  if (step == kStepSearch) {
    // Whatever the search's answer: its state tells.
    iErrorCode = IPC_OK;
    // Zero stands for no earlier poll, so the wait is not counted from a previous answer.
    lastPollMs = 0;
    return SetStep(kStepState);
  }
  // From here on an error does end the task, unlike an error of the search request.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  int32_t result = 0, finished = 0;
  pContext->PeekChmDiscoverStatus(&result, &finished, nullptr, pDevice, iCommRequestId);
  if (finished == 0) {
    // Asked again at most once a second: the recorder is busy searching.
    lastPollMs = PlatClockMonotonicMs();
    return SetStep(kStepState);
  }
  int32_t merged = 0;
  // Uses the same request id as the status above: the answer that reports the end of the search is
  // also the one the devices are merged from.
  pContext->MergeChmDeviceLists(&merged, pDevice, iCommRequestId);
  return SetStep(-1);
}
