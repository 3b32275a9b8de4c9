// Merging a freshly built record into the stored one, and the
// device-level group values.
#include "engine/device/ipc_device.h"

#include <string.h>

#include "engine/device/field_codec.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Folds a fresh record into the stored one in place, so the stored object survives while its
// contents change. MergeFrom drives the work: it sets aside the stored values that must outlive
// the merge, takes capabilities through MergeCapabilitiesByList or straight from the fresh record,
// overwrites the whole basic block, applies MergeLoadedCapabilities, then puts the saved values
// back. That order matters, because the route and share tests need the old basic block. The group
// accessors are separate and share PairIndex, which maps kind 1 to slot 0 and any other kind to
// slot 1.
int32_t PairIndex(int32_t kind) { return kind == 1 ? 0 : 1; }

// "Online" for the capability route: in the cloud list the online bit or
// the locally-reachable mark, elsewhere the online bit.
bool RouteOnline(const IPCDEVICE* d, int32_t listType) { return d->IsOnline(listType) != 0; }

struct ChannelShareWords {
  int32_t sharedIn, sharedOut, sharePermission, shareAttr, shareMode;
};
// Bounds the on-stack note array: 256 entries of five 4-byte words take 5120 bytes.
const int32_t kNotedChannels = 256;

}  // namespace

int32_t IPCDEVICE::SetGroupAttrA(int32_t value, int32_t kind) {
  state.settings.groupAttrA[PairIndex(kind)] = value;
  return 0;
}
int32_t IPCDEVICE::SetGroupAttrB(int32_t value, int32_t kind) {
  state.settings.groupAttrB[PairIndex(kind)] = value;
  return 0;
}
int32_t IPCDEVICE::SetGroupAttrC(int32_t value, int32_t kind) {
  state.settings.groupAttrC[PairIndex(kind)] = value;
  return 0;
}
// A recorder reads as 0 whatever the setter stored, since the setters do not look at the device
// kind.
int32_t IPCDEVICE::GetGroupAttrA(int32_t kind) const {
  return state.basic.kind == IPC_KIND_RECORDER ? 0 : state.settings.groupAttrA[PairIndex(kind)];
}
int32_t IPCDEVICE::GetGroupAttrB(int32_t kind) const {
  return state.basic.kind == IPC_KIND_RECORDER ? 0 : state.settings.groupAttrB[PairIndex(kind)];
}
int32_t IPCDEVICE::GetGroupAttrC(int32_t kind) const {
  return state.basic.kind == IPC_KIND_RECORDER ? 0 : state.settings.groupAttrC[PairIndex(kind)];
}

// Walks the three lists and, for those the fresh record is in, decides whether its capabilities
// replace the stored ones. A null record makes it a no-op that still returns 0.
int32_t IPCDEVICE::MergeCapabilitiesByList(IPCDEVICE* stored, IPCDEVICE* fresh) {
  if (stored == nullptr || fresh == nullptr) return 0;
  // Together the two tables name the other two lists: for list 0 they give 2 and 1, for list 1
  // they give 0 and 2.
  static const int32_t kPrevious[3] = {2, 0, 1};
  static const int32_t kNext[3] = {1, 2, 0};
  for (int32_t list = 0; list <= 2; list++) {
    if (fresh->IsInList(list) == 0) continue;
    bool freshOnline = RouteOnline(fresh, list);
    // Another route that reaches the device keeps the capabilities it gave.
    bool otherRoute = RouteOnline(stored, kPrevious[list]) || RouteOnline(stored, kNext[list]);
    if (!otherRoute && freshOnline) {
      stored->state.moduleSpec = fresh->state.moduleSpec;
      memcpy(stored->state.settings.storageInfo, fresh->state.settings.storageInfo,
             sizeof(stored->state.settings.storageInfo));
      memcpy(stored->state.settings.hardDisks, fresh->state.settings.hardDisks,
             sizeof(stored->state.settings.hardDisks));
      IPCChannelList::Rebuild(&fresh->channelList, &stored->channelList, 0);
    }
    if (stored->IsSharedIn(IPC_LIST_CLOUD) != 0 && stored->IsOnline(IPC_LIST_CLOUD) != 0 && freshOnline) {
      // A shared-in device's channels keep the share values the owner gave.
      ChannelShareWords noted[kNotedChannels];
      int32_t n = stored->channelList.Count() < kNotedChannels ? stored->channelList.Count() : kNotedChannels;
      for (int32_t i = 0; i < n; i++) {
        const IPCChannel* c = stored->channelList.Get(i);
        // An empty slot is noted as zeros so that noted[i] stays aligned with channel i.
        noted[i] = c != nullptr ? ChannelShareWords{c->IsSharedIn(), c->IsSharedOut(), c->GetSharePermission(),
                                                    c->GetShareAttr(), c->GetShareMode()}
                                : ChannelShareWords{0, 0, 0, 0, 0};
      }
      IPCChannelList::Rebuild(&fresh->channelList, &stored->channelList, 0);
      // The rebuild can change the channel count, so the loop stops at the smaller one: with 5
      // noted and 3 rebuilt, only 0 to 2 are written.
      for (int32_t i = 0; i < n && i < stored->channelList.Count(); i++) {
        IPCChannel* c = stored->channelList.Get(i);
        if (c == nullptr) continue;
        c->SetSharedIn(noted[i].sharedIn);
        c->SetSharedOut(noted[i].sharedOut);
        c->SetSharePermission(noted[i].sharePermission);
        c->SetShareAttr(noted[i].shareAttr);
        c->SetShareMode(noted[i].shareMode);
      }
    }
  }
  return 0;
}

int32_t IPCDEVICE::MergeLoadedCapabilities(IPCDEVICE* stored, IPCDEVICE* fresh) {
  if (stored == nullptr || fresh == nullptr) return 0;
  IPCDeviceSettings& s = stored->state.settings;
  const IPCDeviceSettings& f = fresh->state.settings;
  // A zero flag means the fresh record did not load that group, so the stored value stays instead
  // of being overwritten by an unfilled one.
  if (f.loadedFlags[0] != 0) memcpy(s.wlanApInfo, f.wlanApInfo, sizeof(s.wlanApInfo));
  if (f.loadedFlags[1] != 0) s.audioCapability = f.audioCapability;
  if (f.loadedFlags[2] != 0) s.motorCapability = f.motorCapability;
  if (f.loadedFlags[3] != 0) s.ptzCapability = f.ptzCapability;
  if (f.loadedFlags[4] != 0) s.scaleValues[0] = f.scaleValues[0];
  if (f.loadedFlags[5] != 0) s.fishEyeCapability = f.fishEyeCapability;
  if (f.loadedFlags[6] != 0) s.imageCapability = f.imageCapability;
  if (f.loadedFlags[7] != 0) s.smartDetection = f.smartDetection;
  // Runs even when the route merge kept the old module spec, so a multi-sensor device still gets
  // its mark, common spec and channels.
  if (fresh->state.moduleSpec.multi_sensor != 0) {
    s.linkageSupportType = f.linkageSupportType;
    stored->state.moduleSpec.multi_sensor = 1;
    stored->state.commonModuleSpec = fresh->state.commonModuleSpec;
    IPCChannelList::MergeInto(&fresh->channelList, &stored->channelList);
  }
  return 0;
}

// Merging a record into itself is refused along with null; both return 0, like a completed merge.
int32_t IPCDEVICE::MergeFrom(IPCDEVICE* fresh, const DeviceKey& key) {
  if (fresh == nullptr || fresh == this) return 0;
  IPCDeviceBasicInfo& b = state.basic;
  const IPCDeviceBasicInfo& fb = fresh->state.basic;
  // 1. What the fresh answer cannot know.
  const int32_t sharedIn = b.sharedIn, sharePermission = b.sharePermission, httpPort = b.httpPort;
  const int32_t listWord = b.listState, shareAttr = b.shareAttr, shareMode = b.shareMode;
  // A buffer is filled only if the fresh field is empty, so non-empty text later means that the
  // stored value must be put back.
  char ip[sizeof(b.ip)] = {}, cloudId[sizeof(b.cloudDeviceId)] = {}, owner[sizeof(b.shareOwner)] = {};
  if (fb.ip[0] == '\0') memcpy(ip, b.ip, sizeof(ip));
  if (fb.cloudDeviceId[0] == '\0') memcpy(cloudId, b.cloudDeviceId, sizeof(cloudId));
  if (fb.shareOwner[0] == '\0') memcpy(owner, b.shareOwner, sizeof(owner));
  const bool freshInCloud = fresh->IsInList(IPC_LIST_CLOUD) != 0;

  // 2. Capabilities from the route that reaches the device.
  if (freshInCloud && fb.sharedIn != 0 && fresh->IsOnline(IPC_LIST_CLOUD) != 0) {
    // This path takes the channels as the fresh record has them, without writing noted share
    // values back.
    state.moduleSpec = fresh->state.moduleSpec;
    IPCChannelList::Rebuild(&fresh->channelList, &channelList, 0);
  } else {
    // Must come before the basic block is overwritten, because it tests the stored record's own
    // sharing state.
    MergeCapabilitiesByList(this, fresh);
  }
  // 3, 4.
  b = fb;
  MergeLoadedCapabilities(this, fresh);
  // 5, 6.
  if (freshInCloud) b.httpPort = httpPort;
  if (ip[0] != '\0') DEVICE_COPY_TEXT(b.ip, ip);
  if (cloudId[0] != '\0') DEVICE_COPY_TEXT(b.cloudDeviceId, cloudId);
  // 7. Only the merged list's state comes from the fresh record.
  b.listState = listWord;
  // Needs the saved list word back in place first; otherwise that assignment would undo the online
  // state set here.
  SetListOnline(fresh->GetListOnline(key.listType), key.listType);
  // 8.
  memcpy(state.settings.restoredFlags, fresh->state.settings.restoredFlags, sizeof(state.settings.restoredFlags));
  // 9. A shared-in device keeps what its owner granted; sharedOut is fresh.
  if (sharedIn != 0) {
    b.shareAttr = shareAttr;
    b.shareMode = shareMode;
    b.sharedIn = sharedIn;
    b.sharePermission = sharePermission;
    if (owner[0] != '\0') DEVICE_COPY_TEXT(b.shareOwner, owner);
  }
  // 10. A recorder's hidden channels of the merged list's half.
  if (fb.kind == IPC_KIND_RECORDER) {
    const size_t half = IPC_DEVICE_CHANNELS_HIDDEN / 2;
    // The cloud list uses the second half and other lists the first. The same offset applies to
    // both records, so the half belonging to the other side stays untouched.
    size_t offset = key.listType == IPC_LIST_CLOUD ? half : 0;
    memcpy(state.settings.channelsHidden + offset, fresh->state.settings.channelsHidden + offset, half);
  }
  return 0;
}
