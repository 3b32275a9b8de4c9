// The connected-clients, client-count, firmware-version, video-port and
// screen-saver deletion tasks.
#include "engine/tasks/system_storage/ipc_maint_query_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_devices/cloud_device_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Runs the device queries and the picture deletion as small state machines: OnStart sets a step,
// Send issues its request, OnResponse stores the answer and sets the next step or -1, and OnStop
// posts the result. The client list task swings between two servers, reading a page of clients
// from the device and then asking the cloud where their addresses are, until a page comes back
// short. The deletion task sends its ids in batches and finishes by reading the picture list
// again. Device records are touched only between LockList and UnlockList, and the lock is let go
// while an answer is awaited.
enum { kMaintStepAsk = 0, kMaintStepDelete = 10, kMaintStepReread = 11 };

// The caller's count items, copied (none for a null list or a count below 1).
template <typename T>
std::vector<T> MaintCopyOf(const T* items, int32_t count) {
  // The task works on its own copy, so the caller's array need not outlive the constructor.
  return items != nullptr && count > 0 ? std::vector<T>(items, items + count) : std::vector<T>();
}

}  // namespace

// ---- connected clients ----

IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK::IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK(uint32_t* outRequestId,
                                                                                 IPCAPPCONTEXT* context,
                                                                                 IPCDEVICE* device, int32_t listType)
    : IPCSystemExecutorTask(outRequestId, context, device, listType) {}

// Pages are appended as they arrive, so the list has to start empty; otherwise a second run would
// add the same clients behind the old ones.
int32_t IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK::OnStart() {
  if (LockList()) {
    pDevice->GetClientConnectionList()->Clear();
    UnlockList();
  }
  return SetStep(kMaintStepAsk);
}

// Both requests use the same step number, and phase alone tells whether the device or the cloud is
// asked next.
int32_t IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK::Send(int32_t) {
  if (phase == kLocate) return SendLocate();
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetClientInfo(kPageSize, startIndex, CommAnswerQueue(), Route()) : IPC_ERR;
}

int32_t IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK::OnResponse(int32_t) {
  // Pages stored before the failure stay in the device's list.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  return phase == kLocate ? ReadLocations() : ReadPage();
}

int32_t IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK::ReadPage() {
  QZWCOMMHLIPC* ipc = Requests();
  int32_t count = 0;
  // A count of zero is the normal end when the last page was exactly full: with 40 clients the
  // pages hold 20, 20 and then 0.
  if (ipc == nullptr || ipc->OnGetClientInfoCount(iCommRequestId, &count) != 0 || count <= 0) return SetStep(-1);
  // A device that sends more rows than were asked for gets its page's worth.
  if (count > kPageSize) count = kPageSize;
  // The fixed array is why the count is cut to kPageSize first; a larger count would let the
  // reader write past its end.
  QZWCLIENTCONNECTIONINFO_s page[kPageSize];
  memset(page, 0, sizeof(page));
  iSubCode |= ipc->OnGetClientInfo(iCommRequestId, count, page);
  if (iSubCode != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to get client info\n");
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // The rows go to the tail of the list in one stretch, and SendLocate relies on that to find them
  // again by counting back from the end.
  if (LockList()) {
    for (int32_t i = 0; i < count; ++i) pDevice->GetClientConnectionList()->AppendCopy(page[i]);
    UnlockList();
  }
  // The next page starts after the rows really received. With 45 clients startIndex goes 0, 20,
  // 40, and the last page brings 5.
  startIndex += count;
  lastPageCount = count;
  phase = kLocate;
  return SetStep(kMaintStepAsk);
}

int32_t IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK::SendLocate() {
  char ips[kPageSize][QZW_IP_INFO_IP_SIZE];
  located.clear();
  if (LockList()) {
    QZArrayList<QZWCLIENTCONNECTIONINFO_s>* list = pDevice->GetClientConnectionList();
    // The page's entries, from its last one backwards.
    int32_t first = list->Count() - lastPageCount;
    // With 25 entries and a last page of 5, first is 20 and i runs from 24 down to 20. The test
    // against zero covers a list that has become shorter than the page.
    for (int32_t i = list->Count() - 1; i >= first && i >= 0; --i) {
      const QZWCLIENTCONNECTIONINFO_s* e = list->Get(i);
      // Entries without a valid IPv4 address are left out of the request and so keep the location
      // they came with.
      if (e == nullptr || IsValidIPv4Address(e->ip) == 0) continue;
      // located.size() is the next free row of ips until the push below, which keeps ips[k] and
      // located[k] on the same client. At most kPageSize entries are visited, so ips cannot
      // overflow.
      UtilCopyText(ips[located.size()], sizeof(ips[0]), e->ip);
      located.push_back(i);
    }
    UnlockList();
  }
  QZWCOMMHLCLOUD* cloud = pContext->GetCloudCommForDevice(nullptr);
  if (located.empty() || cloud == nullptr) {
    // Nothing the cloud could place: the page stays without locations.
    NextPageOrEnd();
    // NextPageOrEnd has already set the step to follow, so no request id is handed back for this
    // one.
    return kNoRequest;
  }
  return cloud->GetIpInfo(ips, (int)located.size(), CommAnswerQueue());
}

int32_t IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK::ReadLocations() {
  QZWIpInfo_s infos[kPageSize];
  memset(infos, 0, sizeof(infos));
  int n = 0;
  QZWCOMMHLCLOUD* cloud = pContext->GetCloudCommForDevice(nullptr);
  iSubCode |= cloud != nullptr ? cloud->OnGetIpInfo(infos, kPageSize, &n, iCommRequestId) : IPC_ERR;
  // A failed lookup ends the whole task with an error, and later pages are not read. The clients
  // stored so far remain, without this page's locations.
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  if (LockList()) {
    QZArrayList<QZWCLIENTCONNECTIONINFO_s>* list = pDevice->GetClientConnectionList();
    // Answer k belongs to the k-th address sent. Both bounds are needed, as the cloud may return
    // fewer or more rows than were asked for.
    for (int k = 0; k < n && k < (int)located.size(); ++k) {
      // The lock was released while the cloud answered, so a remembered position may no longer
      // hold an entry.
      QZWCLIENTCONNECTIONINFO_s* e = list->Get(located[k]);
      if (e != nullptr) UtilCopyText(e->location, sizeof(e->location), infos[k].location);
    }
    UnlockList();
  }
  return NextPageOrEnd();
}

// Only a full page suggests that more clients follow; a page of 5 ends the task. The phase is put
// back first, so that the next Send asks the device and not the cloud.
int32_t IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK::NextPageOrEnd() {
  phase = kReadPage;
  return SetStep(lastPageCount == kPageSize ? kMaintStepAsk : -1);
}

int32_t IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK::OnStop() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: APP_EXECUTOR_TASK_STATE_STOP get client info\n");
  return PostResultFormatted(406, 407, 408, -1, 0, 0, nullptr);
}

// ---- number of clients ----

IPCAPPDEVICEGETNUMOFCLIENCONNECTIONTINFOTASK::IPCAPPDEVICEGETNUMOFCLIENCONNECTIONTINFOTASK(uint32_t* outRequestId,
                                                                                           IPCAPPCONTEXT* context,
                                                                                           IPCDEVICE* device,
                                                                                           int32_t listType)
    : IPCSystemExecutorTask(outRequestId, context, device, listType) {}

int32_t IPCAPPDEVICEGETNUMOFCLIENCONNECTIONTINFOTASK::OnStart() { return SetStep(kMaintStepAsk); }

int32_t IPCAPPDEVICEGETNUMOFCLIENCONNECTIONTINFOTASK::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetClientNum(CommAnswerQueue(), Route()) : IPC_ERR;
}

int32_t IPCAPPDEVICEGETNUMOFCLIENCONNECTIONTINFOTASK::OnResponse(int32_t) {
  if (iErrorCode == IPC_OK) {
    iSubCode |= Requests()->OnGetClientNum(iCommRequestId, &clientCount);
    if (iSubCode != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to get num of client info\n");
      iErrorCode = IPC_ERR;
    }
  }
  return SetStep(-1);
}

int32_t IPCAPPDEVICEGETNUMOFCLIENCONNECTIONTINFOTASK::OnStop() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
         "IPCAppExecutorDev:: APP_EXECUTOR_TASK_STATE_STOP get num of client info\n");
  // The number travels in the result itself and is not written to the device record. It stays 0
  // when the request fails.
  return PostResultFormatted(406, 407, 408, 0, clientCount, 0, nullptr);
}

// ---- current firmware version ----

IPCAPPDEVICEGETCURRENTSWVERSIONTASK::IPCAPPDEVICEGETCURRENTSWVERSIONTASK(uint32_t* outRequestId,
                                                                         IPCAPPCONTEXT* context, IPCDEVICE* device,
                                                                         int32_t listType, int32_t channel)
    : IPCSystemExecutorTask(outRequestId, context, device, listType), channelIndex(channel) {}

int32_t IPCAPPDEVICEGETCURRENTSWVERSIONTASK::OnStart() { return SetStep(kMaintStepAsk); }

int32_t IPCAPPDEVICEGETCURRENTSWVERSIONTASK::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  // LockList comes last in the test, so the early return is taken only when the lock is not held.
  if (ipc == nullptr || !LockList()) return IPC_ERR;
  // A channel's version is the channel camera's: the recorder forwards it.
  DeviceRoute route = Route();
  // A negative index keeps the device's own route. The device id and the new route are read from
  // the record, hence the lock.
  if (channelIndex >= 0) pDevice->MakeRoute(&route, DeviceKey{pDevice->GetDeviceID(), iListType, channelIndex});
  UnlockList();
  return ipc->GetDeviceBasicInfo(nullptr, 0, nullptr, CommAnswerQueue(), route);
}

int32_t IPCAPPDEVICEGETCURRENTSWVERSIONTASK::OnResponse(int32_t) {
  if (iErrorCode != IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to get basic info\n");
    return SetStep(-1);
  }
  QZWDeviceBasicInfo_s info;
  // Zeroed so that the test on mac in this method can tell an answer that named no device.
  memset(&info, 0, sizeof(info));
  if (Requests()->OnGetDeviceBasicInfo(iCommRequestId, &info) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to peek basic info\n");
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // An answer may be read without error and still carry no mac; it is refused, and the stored
  // version stays.
  if (info.mac == 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Error getting basic info\n");
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  if (!LockList()) return SetStep(-1);
  if (channelIndex < 0) {
    pDevice->SetSwVersion(info.swVersion);
  } else {
    // A channel the record does not hold has nowhere to keep the version.
    IPCChannel* channel = pDevice->GetChannelList()->FindChannel(channelIndex);
    if (channel != nullptr)
      channel->SetSwVersion(info.swVersion);
    else
      iErrorCode = IPC_ERR;
  }
  UnlockList();
  return SetStep(-1);
}

int32_t IPCAPPDEVICEGETCURRENTSWVERSIONTASK::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }

// ---- video port ----

IPCAPPDEVICEGETVIDEOPORTTASK::IPCAPPDEVICEGETVIDEOPORTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           IPCDEVICE* device, int32_t listType,
                                                           const QZWShareEntry_s* entries, int32_t count)
    : IPCSystemExecutorTask(outRequestId, context, device, listType), shares(MaintCopyOf(entries, count)) {}

int32_t IPCAPPDEVICEGETVIDEOPORTTASK::OnStart() { return SetStep(kMaintStepAsk); }

int32_t IPCAPPDEVICEGETVIDEOPORTTASK::OnStop() { return PostResultFormatted(201, 202, 203, -1, 0, 0, nullptr); }

int32_t IPCAPPDEVICEGETVIDEOPORTTASK::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr || !LockList()) return IPC_ERR;
  // Kept in members because OnResponse must read the answer with the same two values the request
  // was built from, even if the record changes meanwhile.
  kind = pDevice->GetDeviceType();
  rtspFlag = pDevice->CompareStreamingSupportVersion("2.0") >= 0 ? 1 : 0;
  int32_t id = ipc->GetVideoPort(kind, rtspFlag, shares.empty() ? nullptr : shares.data(), (int)shares.size(),
                                 nullptr, CommAnswerQueue(), Route());
  UnlockList();
  return id;
}

int32_t IPCAPPDEVICEGETVIDEOPORTTASK::OnResponse(int32_t) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  int port = 0;
  // A port is stored only when the reader returns 0; otherwise the record keeps its old one.
  iSubCode = Requests()->OnGetVideoPort(iCommRequestId, kind, rtspFlag, &port);
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
  } else if (LockList()) {
    pDevice->GetBasicInfo()->videoPort = port;
    UnlockList();
  }
  return SetStep(-1);
}

// ---- screen-saver pictures ----

IPCAppDevDelDisplayPicInfoTask::IPCAppDevDelDisplayPicInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               IPCDEVICE* device, int32_t listType,
                                                               const int32_t* ids, int32_t count)
    : IPCSystemExecutorTask(outRequestId, context, device, listType), pictureIds(MaintCopyOf(ids, count)) {}

int32_t IPCAppDevDelDisplayPicInfoTask::OnStart() { return SetStep(kMaintStepDelete); }

int32_t IPCAppDevDelDisplayPicInfoTask::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  if (step == kMaintStepReread) return ipc->GetScreenSaver(CommAnswerQueue(), Route());
  // With 120 ids the batches are 50, 50 and 20; then nothing is left and the step moves on to the
  // reread. An empty id list goes straight to the reread.
  int32_t left = (int32_t)pictureIds.size() - doneCount;
  batchSize = left < kBatch ? left : kBatch;
  if (batchSize <= 0) {
    SetStep(kMaintStepReread);
    return kNoRequest;
  }
  return ipc->DelScreenSaverPics(pictureIds.data() + doneCount, batchSize, CommAnswerQueue(), Route());
}

// Drops the pictures of the batch just answered from the device's list. It works on the ids from
// doneCount on, so it must run before doneCount is advanced.
void IPCAppDevDelDisplayPicInfoTask::ForgetBatch() {
  if (!LockList()) return;
  QZArrayList<QZWSaverPicInfo_s>* list = pDevice->GetSaverPictureList();
  for (int32_t b = doneCount; b < doneCount + batchSize; ++b) {
    for (int32_t i = 0; i < list->Count(); ++i) {
      const QZWSaverPicInfo_s* p = list->Get(i);
      if (p != nullptr && p->picId == pictureIds[b]) {
        // Removal shifts the later entries down, so the scan stops here and starts afresh for the
        // next id. An id not in the list is passed over.
        list->RemoveAt(i);
        break;
      }
    }
  }
  UnlockList();
}

int32_t IPCAppDevDelDisplayPicInfoTask::OnResponse(int32_t step) {
  if (iErrorCode < 0) return SetStep(-1);
  if (step == kMaintStepReread) {
    // The reread's outcome replaces iErrorCode and so decides what the whole task reports.
    iErrorCode = pContext->PeekScreenSaver(&iSubCode, pDevice, iCommRequestId);
    return SetStep(-1);
  }
  ForgetBatch();
  doneCount += batchSize;
  // Goes back to the delete step even after the last batch; Send notices that no ids are left.
  return SetStep(kMaintStepDelete);
}

int32_t IPCAppDevDelDisplayPicInfoTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }
