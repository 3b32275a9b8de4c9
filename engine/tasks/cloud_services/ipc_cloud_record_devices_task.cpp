// The list of the device channels with cloud-storage recordings, and its
// request function.
#include "engine/tasks/cloud_services/ipc_cloud_record_devices_task.h"

#include <string.h>

#include <algorithm>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/context/qz_message.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// OwnRecord writes one of these two texts for the account's own devices. Records of unbound
// devices carry the type text the cloud listed for them.
const char kRecorderType[] = "RORIR.NVR";
const char kCameraType[] = "RORIR.IPCAM";

}  // namespace

IPCAppGetAllDevsForCloudStorageRecordTask::IPCAppGetAllDevsForCloudStorageRecordTask(uint32_t* outRequestId,
                                                                                     IPCAPPCONTEXT* context)
    : IPCCloudServiceFanOutTask(outRequestId, context) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloudStorage:: ##### get all device with event record start\n");
}

// Results are added one at a time by List, so the list in the context is emptied first and records
// of an earlier run do not mix in. The paging fields are reset for the same reason.
int32_t IPCAppGetAllDevsForCloudStorageRecordTask::OnStart() {
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (store != nullptr) store->SetDevsWithEventRecordList(nullptr, 0, 0);
  unbind.Clear();
  iPageStart = 0;
  iTotal = 0;
  return SetStep(kUnbindPages);
}

int32_t IPCAppGetAllDevsForCloudStorageRecordTask::Send(int32_t step) {
  QZWCommHLCloudService* service = Service();
  if (service == nullptr) return IPC_ERR;
  switch (step) {
    case kRenewStep:
      return SendRenewal();
    case kUnbindPages:
      return service->GetUnbindDeviceListByPage(iPageStart, IPC_UNBIND_PAGE_LIMIT, CommAnswerQueue());
    case kProbeUnbound:
      // Slots and probes are cleared together because PollProbes uses the slot number as an index
      // into probes. Clearing one without the other would match answers to the wrong device.
      ResetSlots();
      probes.Clear();
      for (int32_t i = 0; i < unbind.Count(); ++i) {
        const QZWCloudStorageUnbindDevice_s* u = unbind.Get(i);
        if (AddProbe(u->deviceId, u->channelId, nullptr) != 0) return IPC_ERR;
      }
      return SendProbes();
    case kProbeOwn: {
      ResetSlots();
      probes.Clear();
      // Channels that need no probe are gathered here while CollectOwnProbes holds the device-list
      // lock, and are stored by List only after that lock is released.
      std::vector<QZWCloudStorageDevsWithEventRecord_s> listedNow;
      iProbeListFailed = 0;
      CollectOwnProbes(&listedNow);
      for (const QZWCloudStorageDevsWithEventRecord_s& r : listedNow) List(r);
      // Tested after the loop, so channels already known to have recordings are in the context
      // even if a probe could not be added.
      if (iProbeListFailed != 0) return IPC_ERR;
      return SendProbes();
    }
    default:
      return IPC_ERR;
  }
}

int32_t IPCAppGetAllDevsForCloudStorageRecordTask::OnResponse(int32_t step) {
  switch (step) {
    case kRenewStep:
      return ReadRenewal();
    case kUnbindPages:
      // Tested before the error code, so that an expiry noted here does not end the task as a
      // failed page.
      if (NoteSingleExpiry(kUnbindPages)) return IPC_OK;
      if (iErrorCode != IPC_OK) return SetStep(-1);
      return ReadUnbindPage();
    default:
      return PollProbes(step);
  }
}

// Appends one page to unbind and decides between the next page and the probes. A failed read or
// append ends the task with IPC_ERR.
int32_t IPCAppGetAllDevsForCloudStorageRecordTask::ReadUnbindPage() {
  QZWCommHLCloudService* service = Service();
  QZWCloudStorageUnbindDevice_s page[IPC_UNBIND_PAGE_LIMIT];
  memset(page, 0, sizeof(page));
  int total = 0, count = 0;
  int read = service != nullptr ? service->OnGetUnbindDeviceListByPage(&total, page, IPC_UNBIND_PAGE_LIMIT, &count,
                                                                        iCommRequestId)
                                : IPC_ERR;
  iSubCode = read;
  if (read != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // An answer that lists more than the page's room gives its first ones.
  const int32_t taken = std::min(count, (int)IPC_UNBIND_PAGE_LIMIT);
  for (int32_t i = 0; i < taken; ++i) {
    if (unbind.AppendCopy(page[i]) != 0) {
      iErrorCode = IPC_ERR;
      return SetStep(-1);
    }
  }
  // The next page starts after all entries gathered so far. With a total of 120 and 50 entries a
  // page, the starts are 0, 50 and 100; then 120 is reached and the probes begin.
  iPageStart = unbind.Count();
  iTotal = total;
  // An empty page ends the paging even below the total. Without the test on taken, the same start
  // would be asked again and again.
  if (taken > 0 && iPageStart < iTotal) return SetStep(kUnbindPages);
  return SetStep(kProbeUnbound);
}

// Without a share id the field stays empty from the memset, and SendProbes turns that into null. A
// failed append is also noted in iProbeListFailed, because the calls in ProbeOwnDevice do not look
// at the result.
int32_t IPCAppGetAllDevsForCloudStorageRecordTask::AddProbe(const char* deviceId, int32_t channel,
                                                            const char* shareId) {
  CommandGetEventRecord_s p;
  memset(&p, 0, sizeof(p));
  UtilCopyText(p.deviceId, sizeof(p.deviceId), deviceId);
  p.channelId = channel;
  if (shareId != nullptr) UtilCopyText(p.shareId, sizeof(p.shareId), shareId);
  if (probes.AppendCopy(p) != 0) {
    iProbeListFailed = 1;
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t IPCAppGetAllDevsForCloudStorageRecordTask::SendProbes() {
  QZWCommHLCloudService* service = Service();
  for (int32_t i = 0; i < probes.Count(); ++i) {
    CommandGetEventRecord_s* p = probes.Get(i);
    // The latest event, if there is one.
    QZWEventListPage page;
    page.deviceId = p->deviceId;
    page.channelId = p->channelId;
    page.startTimestamp = -1;
    page.endTimestamp = -1;
    // One event is enough, since the question is only whether the device channel has a recording
    // at all.
    page.limit = 1;
    const int32_t id = service->GetEventListByPage(page, p->shareId[0] != '\0' ? p->shareId : nullptr,
                                                   CommAnswerQueue());
    p->commRequestId = id > 0 ? id : 0;
    // A slot is added for each probe, even when the request was not sent. This keeps the slot
    // number equal to the index in probes.
    AddSlot(id, service);
  }
  return BeginWait();
}

// Handles the answers that have arrived and returns while slots are still open. Once none is left
// it goes from the unbound devices to the account's own, or ends the task.
int32_t IPCAppGetAllDevsForCloudStorageRecordTask::PollProbes(int32_t step) {
  QZWCommHLCloudService* service = Service();
  const int32_t unbound = step == kProbeUnbound ? 1 : 0;
  int32_t left = PollSlots([&](size_t slot, const QZMESSAGE& m) {
    CommandGetEventRecord_s* probe = probes.Get((int32_t)slot);
    if (probe != nullptr) probe->commRequestId = 0;
    // AcceptAnswer stands first in the condition, so it sees the message even when the probe or
    // the service is missing.
    if (!AcceptAnswer(m) || probe == nullptr || service == nullptr) return;
    QZWCloudStorageEvent_s latest;
    memset(&latest, 0, sizeof(latest));
    int count = 0;
    int64_t next = 0;
    // The event itself is not used; a count above 0 is what puts the device channel on the list.
    if (service->OnGetEventListByPage(&latest, 1, &count, &next, m.iID) == 0 && count > 0) {
      AddDeviceWithRecord(*probe, unbound);
    }
  });
  if (left > 0) return IPC_OK;
  if (RenewOrFinish(step)) return IPC_OK;
  // Among the unbound devices only a timeout as first failure ends the task here. After another
  // failure, or none, the account's own devices are still asked.
  if (step == kProbeUnbound && FirstFailure() != IPC_ERR_TIMEOUT) {
    iPageStart = 0;
    return SetStep(kProbeOwn);
  }
  ApplyFirstFailure();
  return SetStep(-1);
}

// Walks the device list under its lock and sorts each channel: with an active service it goes into
// listedNow, otherwise it becomes a probe. Nothing is sent while the lock is held; Send does that
// afterwards.
void IPCAppGetAllDevsForCloudStorageRecordTask::CollectOwnProbes(
    std::vector<QZWCloudStorageDevsWithEventRecord_s>* listedNow) {
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  if (lists == nullptr || lists->Lock() != 0) return;
  IPCDEVICELIST* devices = lists->GetDeviceList();
  for (int32_t i = 0; i < devices->Count(); ++i) {
    IPCDEVICE* d = devices->Get(i);
    if (d == nullptr || d->IsInList(IPC_LIST_CLOUD) == 0 || d->IsCloudStorageVersion2() == 0) continue;
    // A device shared to the user skips the service check. The channel 0 passed here has no
    // effect, because ProbeOwnDevice chooses the channels of shared devices itself.
    if (d->IsSharedIn(IPC_LIST_CLOUD) != 0) {
      ProbeOwnDevice(d, 0);
    } else if (AskedPerChannel(d)) {
      const IPCChannelList* channels = d->GetChannelList();
      for (int32_t k = 0; k < channels->Count(); ++k) {
        const IPCChannel* c = channels->Get(k);
        if (c != nullptr) CheckChannelService(d, c->GetChannelId(), listedNow);
      }
    } else {
      // A device that is not asked per channel is handled once, as channel 0.
      CheckChannelService(d, 0, listedNow);
    }
  }
  lists->Unlock();
}

void IPCAppGetAllDevsForCloudStorageRecordTask::CheckChannelService(
    IPCDEVICE* device, int32_t channel, std::vector<QZWCloudStorageDevsWithEventRecord_s>* listedNow) {
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  QZWCloudServiceInfo_s info;
  memset(&info, 0, sizeof(info));
  int32_t present = 0;
  // The call must succeed, a service must be present and its state must be 1 or 2. If present is 0
  // or the state is 3, the channel is probed instead.
  if (store != nullptr &&
      store->GetChannelServiceInfo(&info, nullptr, nullptr, &present, device->GetCloudDeviceID(), channel, 0) == 0 &&
      present != 0 && (info.state == 1 || info.state == 2)) {
    // An active service: the channel records, no need to ask.
    QZWCloudStorageDevsWithEventRecord_s r;
    OwnRecord(&r, device, channel);
    listedNow->push_back(r);
    return;
  }
  ProbeOwnDevice(device, channel);
}

void IPCAppGetAllDevsForCloudStorageRecordTask::ProbeOwnDevice(IPCDEVICE* device, int32_t channel) {
  if (device->IsSharedIn(IPC_LIST_CLOUD) == 0) {
    AddProbe(device->GetCloudDeviceID(), channel, nullptr);
    return;
  }
  // A device shared to the user is asked with the share's id, on what the
  // share lets the user play back.
  ShareListContext* shares = pContext->GetShareListContext();
  // The share is looked up by the device id, while the probe carries the cloud device id. If no
  // share is found, the probe goes out without a share id.
  auto probeShared = [&](int32_t ch) {
    char shareId[sizeof(IPCShareInfo::shareId)] = {};
    int32_t seq = 0;
    const bool found = shares != nullptr &&
                       shares->GetReceivedShareId(shareId, sizeof(shareId), &seq, device->GetDeviceID(), ch) == 0;
    AddProbe(device->GetCloudDeviceID(), ch, found ? shareId : nullptr);
  };
  if (AskedPerChannel(device)) {
    const IPCChannelList* channels = device->GetChannelList();
    for (int32_t k = 0; k < channels->Count(); ++k) {
      const IPCChannel* c = channels->Get(k);
      // Both conditions are needed: the channel itself is shared to the user, and playback is
      // supported on it. Other channels are left out silently.
      if (c != nullptr && c->IsSharedIn() != 0 && device->IsSupportLocalPlayback(0, c->GetChannelId()) != 0) {
        probeShared(c->GetChannelId());
      }
    }
    return;
  }
  // Playback is checked with channel -1 here, but the probe names channel 0.
  if (device->IsSupportLocalPlayback(0, -1) != 0) probeShared(0);
}

// Reads names and types from the device, so it has to run under the device-list lock, as it does
// from CheckChannelService and AddDeviceWithRecord. A type other than recorder is written as
// camera.
void IPCAppGetAllDevsForCloudStorageRecordTask::OwnRecord(QZWCloudStorageDevsWithEventRecord_s* out,
                                                          IPCDEVICE* device, int32_t channel) {
  memset(out, 0, sizeof(*out));
  UtilCopyText(out->deviceId, sizeof(out->deviceId), device->GetCloudDeviceID());
  out->channelId = channel;
  UtilCopyText(out->deviceType, sizeof(out->deviceType),
               device->GetDeviceType() == IPC_KIND_RECORDER ? kRecorderType : kCameraType);
  const char* name = device->GetChannelDisplayName(channel);
  UtilCopyText(out->alias, sizeof(out->alias), name != nullptr ? name : "");
  out->unbound = 0;
  // Neither way to this record counts the events, so no number is given.
  out->eventRecordNum = -1;
}

// Turns a probe that found an event into a list record. The device-list lock covers the search and
// a possible new device, and is released before List touches the cloud-service context.
void IPCAppGetAllDevsForCloudStorageRecordTask::AddDeviceWithRecord(const CommandGetEventRecord_s& probe,
                                                                    int32_t unbound) {
  QZWCloudStorageDevsWithEventRecord_s r;
  memset(&r, 0, sizeof(r));
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  if (lists == nullptr || lists->Lock() != 0) return;
  bool made = false;
  if (unbound != 0) {
    for (int32_t i = 0; i < unbind.Count(); ++i) {
      const QZWCloudStorageUnbindDevice_s& u = *unbind.Get(i);
      // The cloud may list several channels of one device, so the device id and the channel must
      // both match.
      if (u.channelId != probe.channelId || strncmp(u.deviceId, probe.deviceId, sizeof(u.deviceId)) != 0) continue;
      UtilCopyText(r.deviceId, sizeof(r.deviceId), u.deviceId);
      r.channelId = u.channelId;
      UtilCopyText(r.deviceType, sizeof(r.deviceType), u.deviceType);
      UtilCopyText(r.alias, sizeof(r.alias), u.alias);
      r.unbound = 1;
      r.eventRecordNum = -1;
      // Searches all lists, so a device that is already known is used again and not added twice.
      IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_ALL, 0, u.deviceId);
      if (d == nullptr) {
        // A device the account no longer binds but that still has
        // recordings: known from here on, in the transient list.
        d = new IPCDEVICE();
        d->SetCloudDeviceID(u.deviceId);
        d->SetAlias(u.alias);
        int32_t kind = -1, subType = -1;
        IPCUtils::SplitStreamType(&kind, &subType, IPCUtils::DeviceTypeToKind(u.deviceType));
        d->SetDeviceType(kind);
        d->SetSubType(subType);
        d->SetDeviceID(IPCUtils::MacToKey((int64_t)u.mac));
        // A device that could not be appended is still held only here, so it is released. The
        // record is listed all the same, since it was filled from the unbound entry.
        if (lists->GetDeviceList()->Append(d) != 0) {
          IPCDEVICE::Release(d);
          d = nullptr;
        }
      }
      if (d != nullptr) d->SetListOnline(1, IPC_LIST_TRANSIENT_B);
      made = true;
      break;
    }
  } else {
    // The device may have left the cloud list since the probe was sent. Then no record is made.
    IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, probe.deviceId);
    if (d != nullptr) {
      OwnRecord(&r, d, probe.channelId);
      made = true;
    }
  }
  lists->Unlock();
  if (made) List(r);
}

// Adds a single record. Both callers reach this without the device-list lock held.
void IPCAppGetAllDevsForCloudStorageRecordTask::List(const QZWCloudStorageDevsWithEventRecord_s& record) {
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (store == nullptr) return;
  store->SetDevsWithEventRecordState(1);
  store->SetDevsWithEventRecordList(&record, 1, 1);
}

// Takes over the first failure before the result is posted. Records listed before that failure
// stay in the context.
int32_t IPCAppGetAllDevsForCloudStorageRecordTask::OnFinish() {
  ApplyFirstFailure();
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqGetAllDevsForCloudStorageRecord(uint32_t* outId, int32_t queueFlag) {
  return IPCCloudServiceFanOutTask::PostByQueueFlag(this, new IPCAppGetAllDevsForCloudStorageRecordTask(outId, this),
                                                    queueFlag);
}
