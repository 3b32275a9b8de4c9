// The share marks the share context keeps on the cloud device records:
// which devices and channels are shared out, which devices are shared in
// and with what permissions; the link of a social share; the set-up after
// a login.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A device for which this is true carries its share marks on its channel records; any other
// carries them once, in its basic info.
bool HasChannels(const IPCDEVICE* d) { return d->GetDeviceType() == IPC_KIND_RECORDER || d->IsMultiSensor() != 0; }

// Grows or shrinks the channel list to n records numbered 0..n-1.
void SizeChannelList(IPCDEVICE* d, int32_t n) {
  IPCChannelList* channels = d->GetChannelList();
  while (channels->Count() > n && channels->Count() > 0) channels->RemoveAt(channels->Count() - 1);
  // Growth and shrinking both happen at the tail, so a record's channel number stays equal to its
  // index and the records kept keep their marks.
  while (channels->Count() < n) {
    IPCChannel* c = new IPCChannel();
    c->SetChannelId(channels->Count());
    // The list did not take the record, so it is freed here. The list then stays shorter than n,
    // which is why callers test a fetched channel for null.
    if (channels->Append(c) != 0) {
      delete c;
      return;
    }
  }
}

}  // namespace

int32_t ShareListContext::RefreshShareFlags(int32_t flag) {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (lists == nullptr || lists->Lock() != 0) return IPC_ERR;
  IPCDEVICELIST* devices = lists->GetDeviceList();
  // Holds copies, since a pointer into the received list is good only while the share lock is held
  // and these are used after its release.
  std::vector<IPCShareInfo> unlisted;
  {
    UtilMutexHold hold(&shareLock);
    if (flag) {
      for (int32_t i = 0; i < devices->Count(); i++) {
        IPCDEVICE* d = devices->Get(i);
        // All marks are cleared before the owner list is walked, so a device or channel whose
        // share has gone ends up unmarked.
        d->GetBasicInfo()->sharedOut = 0;
        if (!HasChannels(d)) continue;
        for (int32_t c = 0; c < d->GetChannelList()->Count(); c++) d->GetChannelList()->Get(c)->SetSharedOut(0);
      }
      for (int32_t k = 0; k < ownerList.Count(); k++) {
        const IPCShareInfo* s = ownerList.Get(k);
        // The walk does not stop at the first match: each own cloud record with this cloud id is
        // marked.
        for (int32_t i = 0; i < devices->Count(); i++) {
          IPCDEVICE* d = devices->Get(i);
          if (!d->IsInList(IPC_LIST_CLOUD) || d->IsSharedIn(IPC_LIST_CLOUD) ||
              strcmp(d->GetCloudDeviceID(), s->cloudDeviceId) != 0)
            continue;
          if (!HasChannels(d)) {
            d->GetBasicInfo()->sharedOut = 1;
            continue;
          }
          // The bound comes before any growth, so a bad channel number in a share can neither
          // index the list nor inflate it.
          if (s->channel < 0 || s->channel >= IPC_SHARE_MAX_CHANNELS) continue;
          if (d->GetChannelList()->Count() < s->channel + 1) {
            // The list grows to the larger of the spec's channel count and the shared channel plus
            // one. With a count of 4 and channel 5 shared, the count becomes 6 and the list 0..5;
            // with a count of 8 it stays 8 and the list is filled to eight.
            int32_t& most = d->GetOwnModuleSpec()->max_channels;
            if (most < s->channel + 1) most = s->channel + 1;
            SizeChannelList(d, most);
          }
          IPCChannel* channel = d->GetChannelList()->Get(s->channel);
          if (channel != nullptr) channel->SetSharedOut(1);
        }
      }
    } else {
      for (int32_t k = 0; k < receivedList.Count(); k++) {
        const IPCShareInfo* s = receivedList.Get(k);
        IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, s->cloudDeviceId);
        if (d == nullptr) {
          // Made once both locks are released: the add takes the
          // device-list lock itself.
          unlisted.push_back(*s);
          continue;
        }
        // A record already shared in keeps its owner, mode and period state here. With two shares
        // of one new device, the first in list order therefore sets them, and the second gets no
        // further than this branch.
        if (d->IsSharedIn(IPC_LIST_CLOUD)) {
          // Owed since a task held the record: made once nothing does.
          if (d->IsShareBindPending() != 0) lists->BindShareWhenFree(d, s->shareId, s->channel);
          continue;
        }
        IPCDeviceBasicInfo* b = d->GetBasicInfo();
        b->sharedIn = 1;
        // From now on reached by passthrough for this share and channel.
        lists->BindShareWhenFree(d, s->shareId, s->channel);
        // This is the answer for the present moment, stored as a value: it does not change by
        // itself when a period starts or ends, only when the marks are made again.
        b->shareAttr = ShareAllowsNow(s);
        UtilCopyText(b->shareOwner, sizeof(b->shareOwner), s->owner);
        b->shareMode = s->enable;
      }
    }
  }
  lists->Unlock();
  for (const IPCShareInfo& s : unlisted) AddSharedDevice(&s);
  return IPC_OK;
}

// Works on records already marked shared in, so RefreshShareFlags(0) has to come first. The
// received list is walked twice per device: once to learn how many channels are needed, once to
// mark them.
int32_t ShareListContext::MarkSharedDevices() {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (lists == nullptr || lists->Lock() != 0) return IPC_ERR;
  IPCDEVICELIST* devices = lists->GetDeviceList();
  {
    UtilMutexHold hold(&shareLock);
    for (int32_t i = 0; i < devices->Count(); i++) {
      IPCDEVICE* d = devices->Get(i);
      if (!d->IsSharedIn(IPC_LIST_CLOUD)) continue;
      int32_t count = 0;
      const IPCShareInfo* first = nullptr;
      for (int32_t k = 0; k < receivedList.Count(); k++) {
        const IPCShareInfo* s = receivedList.Get(k);
        if (strcmp(s->cloudDeviceId, d->GetCloudDeviceID()) != 0) continue;
        if (first == nullptr) first = s;
        // Shares of channels 0 and 3 give a count of 4, because the list has to reach the highest
        // shared channel, not just hold two records.
        if (s->channel + 1 > count) count = s->channel + 1;
      }
      // The share object a task's hold put off, by the share that made the
      // record shared in (the first of its device).
      if (d->IsShareBindPending() != 0 && first != nullptr) lists->BindShareWhenFree(d, first->shareId, first->channel);
      int32_t own = d->GetOwnModuleSpec()->max_channels;
      // A count known from the device's own spec wins over the one derived from the shares, even
      // when it is smaller.
      if (own > 0) count = own;
      if (count > IPC_SHARE_MAX_CHANNELS) count = IPC_SHARE_MAX_CHANNELS;
      SizeChannelList(d, count);
      IPCChannelList* channels = d->GetChannelList();
      for (int32_t c = 0; c < channels->Count(); c++) channels->Get(c)->SetSharedIn(0);
      IPCDeviceBasicInfo* b = d->GetBasicInfo();
      for (int32_t k = 0; k < receivedList.Count(); k++) {
        const IPCShareInfo* s = receivedList.Get(k);
        if (strcmp(s->cloudDeviceId, d->GetCloudDeviceID()) != 0) continue;
        IPCChannel* channel = channels->Get(s->channel);
        if (channel != nullptr) channel->SetSharedIn(1);
        UtilCopyText(b->shareOwner, sizeof(b->shareOwner), s->owner);
        // A plain camera has one set of share values, so with several shares of it the last in
        // list order stays. Devices with channels keep the values per channel instead.
        if (d->GetDeviceType() == IPC_KIND_CAMERA && !d->IsMultiSensor()) {
          b->sharePermission = s->permission;
          b->shareAttr = ShareAllowsNow(s);
          b->shareMode = s->enable;
        } else if (HasChannels(d) && channel != nullptr) {
          channel->SetSharePermission(s->permission);
          channel->SetShareAttr(ShareAllowsNow(s));
          channel->SetShareMode(s->enable);
        }
      }
    }
  }
  lists->Unlock();
  return IPC_OK;
}

int32_t ShareListContext::SaveShareIds() {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (lists == nullptr) return IPC_ERR;
  // Collected under the share lock alone and released before the device-list lock is taken, which
  // keeps the lock order. One remaining share of any channel is enough to keep the whole device.
  std::set<int64_t> kept;
  {
    UtilMutexHold hold(&shareLock);
    for (int32_t k = 0; k < receivedList.Count(); k++) kept.insert(receivedList.Get(k)->deviceId);
  }
  if (lists->Lock() != 0) return IPC_ERR;
  IPCDEVICELIST* devices = lists->GetDeviceList();
  for (int32_t i = 0; i < devices->Count(); i++) {
    IPCDEVICE* d = devices->Get(i);
    if (!d->IsSharedIn(IPC_LIST_CLOUD) || kept.count(d->GetDeviceID()) != 0) continue;
    // The group lock comes after the device-list lock.
    lists->DeleteGroup(d->GetCloudDeviceID(), 0);
    d->SetListOnline(-1, IPC_LIST_CLOUD);
  }
  lists->Unlock();
  // Runs after the device-list lock is released, and its result becomes this method's result.
  return lists->RebuildCloudPreviewOrder();
}

int32_t ShareListContext::ResetAfterLogin() {
  {
    // This hold ends before the steps below, which take the same lock again and would block on it.
    // Without an open database the received list is simply left empty.
    UtilMutexHold hold(&shareLock);
    receivedList.Clear();
    IPCSqlite* db = context != nullptr ? context->GetSqlContext() : nullptr;
    if (db != nullptr && db->IsOpen()) db->LoadSharerInfo(&receivedList);
  }
  // The order matters: this call makes the records shared in, and the next one skips records that
  // are not.
  RefreshShareFlags(0);
  MarkSharedDevices();
  ApplySharerPermissions();
  return IPC_OK;
}

int32_t ShareListContext::BuildShareLink(char* out, size_t size, const char* shareId) {
  if (out == nullptr || size == 0 || shareId == nullptr || context == nullptr) return IPC_ERR;
  out[0] = '\0';
  IPCDeviceListContext* lists = context->GetDeviceListContext();
  const ServiceUrlTable* table = context->GetServiceUrlTable(IPC_REGION_DEFAULT);
  // Lock stands last in the chain, so when an earlier test fails there is no lock to give back.
  if (lists == nullptr || table == nullptr || table->hls[0] == '\0' || lists->Lock() != 0) return IPC_ERR;
  int32_t result = IPC_ERR;
  {
    UtilMutexHold hold(&shareLock);
    const IPCShareInfo* s = FindShareById(shareId, 1);
    if (s != nullptr && s->shareKind == IPC_SHARE_SOCIAL &&
        lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, s->cloudDeviceId) != nullptr) {
      // Percent-encoding turns one byte into at most three, hence the factor.
      char encoded[3 * IPC_SHARE_TEXT_SIZE];
      char hls[SERVICE_URL_SIZE];
      UtilCopyTextN(hls, sizeof(hls), table->hls, sizeof(table->hls));
      // A link that does not fit whole is no link.
      if (UrlEncodeUpper(s->shareId, encoded, sizeof(encoded)) == 0) {
        int n = snprintf(out, size, "%s?shareId=%s", hls, encoded);
        // snprintf returns the length the full text needs, without the terminator. A size of 64
        // thus takes at most 63 characters, and a result of 64 is already a cut link, which is
        // emptied again.
        if (n > 0 && static_cast<size_t>(n) < size) {
          result = IPC_OK;
        } else {
          out[0] = '\0';
        }
      }
    }
  }
  lists->Unlock();
  return result;
}
