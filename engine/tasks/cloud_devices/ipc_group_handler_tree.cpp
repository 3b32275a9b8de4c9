// The device-group handler tasks' edits of the cloud group tree after the
// cloud confirmed a change, what they store in dev.db, and the alarm
// settings a mode or alarm-switch change pushes on to the devices.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <vector>

#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/tasks/cloud_devices/ipc_group_handler_tasks.h"
#include "engine/tasks/cloud_devices/ipc_group_tasks.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// One device's alarm settings to send: parallel lists, one entry a channel
// (-1 the device itself); a list left out is not sent.
struct IPCAppCloudDeviceGroupTask::DevicePush {
  IPCDeviceId id;
  bool devicePushFirst = false;  // a recorder's own push switch goes on first
  bool sendPush = false, sendAlarm = false, sendLens = false;
  std::vector<int32_t> push, alarm, lens, index;
};

namespace {

const char kGroupTreeLog[] = "IPCAppCloudDeviceGroupTask:: ";
// The switches of a device node moved into a group or left by a deleted
// one: mode 1 all off; mode 2 message push and alarm on, lens mask off.
const int32_t kMovedGroupValues[6] = {0, 1, 0, 1, 0, 0};

// The slot of a node's group values: alarmSwitch, cameraAlarmSwitch or
// videoBlockSwitch (kind 0, 1, 2) of mode 1 or of the other mode.
int32_t GroupValueSlot(int32_t kind, int32_t mode) { return kind * 2 + (mode == 1 ? 0 : 1); }

// The channels a device's entry of a mode switch names: one bitmap
// character each.
const int32_t kModeEntryChannels = QZW_CHANNEL_BITMAP_SIZE - 1;

// The entry of the device among those built, a new one (no channel named
// yet) when it has none; null when no entry can be kept.
QZWDEVICEGROUPDEVICEINFO_s* GroupModeEntryOf(QZArrayList<QZWDEVICEGROUPDEVICEINFO_s>* built, const char* deviceId) {
  for (int32_t i = 0; i < built->Count(); ++i) {
    QZWDEVICEGROUPDEVICEINFO_s* e = built->Get(i);
    if (strcmp(e->deviceId, deviceId) == 0) return e;
  }
  QZWDEVICEGROUPDEVICEINFO_s fresh;
  memset(&fresh, 0, sizeof(fresh));
  UtilCopyText(fresh.deviceId, sizeof(fresh.deviceId), deviceId);
  char* texts[4] = {fresh.channelBitmap, fresh.alarmSwitch, fresh.cameraAlarmSwitch, fresh.videoBlockSwitch};
  for (char* t : texts) memset(t, '0', kModeEntryChannels);
  if (built->AppendCopy(fresh) != 0) return nullptr;
  return built->Get(built->Count() - 1);
}

// One device channel's three switches (push, alarm, lens mask) of a mode.
struct ChannelSwitches {
  char deviceId[IPC_GROUP_ID_SIZE];
  int32_t channel;
  int32_t values[3];
};

// Holds the cloud tree's lock for a scope.
class CloudGroupLock {
 public:
  explicit CloudGroupLock(IPCDeviceListContext* lists) : lists_(lists) { held_ = lists_->LockGroups() == 0; }
  ~CloudGroupLock() {
    if (held_) lists_->UnlockGroups();
  }
  CloudGroupLock(const CloudGroupLock&) = delete;
  CloudGroupLock& operator=(const CloudGroupLock&) = delete;
  IPCGroupTreeNode* Root() const { return held_ ? *lists_->GetGroupTreeRoot(0) : nullptr; }
  IPCGroupTreeNode* Group(const char* id) const {
    IPCGroupTreeNode* root = Root();
    return root != nullptr && id != nullptr ? root->FindGroup(id, false) : nullptr;
  }

 private:
  IPCDeviceListContext* lists_;
  bool held_ = false;
};

// A copy of node with copies of all its children, so that it can be stored
// after the lock is let go.
IPCGroupTreeNode* CopyGroupTree(const IPCGroupTreeNode* node) {
  IPCGroupTreeNode* copy = new IPCGroupTreeNode(*node);
  for (int32_t i = 0; i < node->ChildCount(); ++i) {
    const IPCGroupTreeNode* child = node->ChildAt(i);
    if (child->IsGroupNode()) {
      IPCGroupTreeNode* sub = CopyGroupTree(child);
      if (copy->AppendChild(sub) != 0) delete sub;
    } else {
      copy->AppendCopy(child);
    }
  }
  return copy;
}

void StoreGroupCopies(IPCDeviceListContext* lists, std::vector<IPCGroupTreeNode*>* copies) {
  IPCSqlite* db = lists->GetDatabase();
  for (IPCGroupTreeNode* c : *copies) {
    if (db != nullptr && db->IsOpen() && db->SaveGroupTree(c, IPC_LIST_CLOUD, 0) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sgroup %s not stored\n", kGroupTreeLog, c->GroupId());
    }
    delete c;
  }
  copies->clear();
}

// Moves the channels the entry's bitmap names (the last character channel
// 0) from one group to another, with the moved switches.
void MoveEntryChannels(const QZWDEVICEGROUPDEVICEINFO_s& e, IPCGroupTreeNode* from, IPCGroupTreeNode* to) {
  int32_t n = (int32_t)strnlen(e.channelBitmap, sizeof(e.channelBitmap));
  for (int32_t k = 0; k < n; ++k) {
    if (IPCGroupBitAt(e.channelBitmap, k) == 0) continue;
    IPCGroupTreeNode* node = from->FindDeviceChild(e.deviceId, k);
    if (node == nullptr) continue;
    IPCGroupTreeNode* taken = from->FindChild(node);
    if (taken == nullptr) continue;
    memcpy(taken->GetDeviceInfo()->groupValues, kMovedGroupValues, sizeof(kMovedGroupValues));
    if (to->AppendChild(taken) != 0) delete taken;
  }
}

}  // namespace

void IPCAppCloudDeviceGroupTask::AddToTree() {
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  IPCGroupInfo* info = new IPCGroupInfo();
  info->Set(acNewGroupId, acName, 0, 0, 1);
  IPCGroupTreeNode* node = IPCGroupTreeNode::InitGroupNode(info);
  IPCGroupTreeNode* stored = nullptr;
  {
    CloudGroupLock hold(lists);
    if (hold.Root() == nullptr || hold.Root()->AppendChild(node) != 0) {
      delete node;
      return;
    }
  }
  // The stored tree gains the group in front, as the list shows it.
  IPCGroupTreeNode::CreateRoot(&stored);
  IPCSqlite* db = lists->GetDatabase();
  if (stored != nullptr && db != nullptr && db->IsOpen()) {
    db->LoadGroupTree(stored, IPC_LIST_CLOUD);
    IPCGroupInfo* copy = new IPCGroupInfo();
    copy->Set(acNewGroupId, acName, 0, 0, 1);
    IPCGroupTreeNode* first = IPCGroupTreeNode::InitGroupNode(copy);
    if (stored->InsertChild(0, first) != 0) delete first;
    if (db->SaveGroupTree(stored, IPC_LIST_CLOUD, 0) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%snew group not stored\n", kGroupTreeLog);
    }
  }
  DeleteGroupTree(&stored);
  lists->RebuildCloudPreviewOrder();
}

void IPCAppCloudDeviceGroupTask::DeleteFromTree() {
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  std::vector<IPCGroupTreeNode*> copies;
  {
    CloudGroupLock hold(lists);
    IPCGroupTreeNode* group = hold.Group(acGroupId);
    IPCGroupTreeNode* fallback = hold.Group(IPC_DEFAULT_GROUP_ID);
    if (group == nullptr || fallback == nullptr) return;
    for (int32_t i = 0; i < group->ChildCount(); ++i) {
      const IPCGroupDeviceInfo* d = group->ChildAt(i)->GetDeviceInfo();
      if (d == nullptr) continue;
      fallback->AppendDeviceNode(d->deviceId, d->channel, kMovedGroupValues);
    }
    hold.Root()->RemoveChild(group, false);
    // Stored too, so that the group does not come back from dev.db.
    copies.push_back(CopyGroupTree(hold.Root()));
  }
  StoreGroupCopies(lists, &copies);
  lists->RebuildCloudPreviewOrder();
}

void IPCAppCloudDeviceGroupTask::MoveInTree() {
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  std::vector<IPCGroupTreeNode*> copies;
  {
    CloudGroupLock hold(lists);
    IPCGroupTreeNode* to = hold.Group(acDestGroupId);
    if (to == nullptr) return;
    std::vector<IPCGroupTreeNode*> sources;
    for (const QZWDEVICEGROUPDEVICEINFO_s& e : entries) {
      IPCGroupTreeNode* from = hold.Group(eCommand == GROUP_HANDLER_MOVE ? acGroupId : e.deviceGroupId);
      if (from == nullptr || from == to) continue;
      bool seen = false;
      for (IPCGroupTreeNode* s : sources) seen = seen || s == from;
      if (!seen) sources.push_back(from);
      MoveEntryChannels(e, from, to);
    }
    for (IPCGroupTreeNode* s : sources) copies.push_back(CopyGroupTree(s));
    copies.push_back(CopyGroupTree(to));
  }
  StoreGroupCopies(lists, &copies);
  lists->RebuildCloudPreviewOrder();
}

void IPCAppCloudDeviceGroupTask::UpdateModeInTree() {
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  // One entry per device of the group with the switches of the new mode,
  // read off the tree: one character per channel, the first channel 0.
  QZArrayList<QZWDEVICEGROUPDEVICEINFO_s> built;
  bool complete = true;
  {
    CloudGroupLock hold(lists);
    IPCGroupTreeNode* group = hold.Group(acGroupId);
    if (group == nullptr || group->GetGroupInfo() == nullptr) return;
    group->GetGroupInfo()->mode = iMode;
    for (int32_t i = 0; i < group->ChildCount() && complete; ++i) {
      const IPCGroupDeviceInfo* d = group->ChildAt(i)->GetDeviceInfo();
      if (d == nullptr || d->channel < 0 || d->channel >= kModeEntryChannels) continue;
      QZWDEVICEGROUPDEVICEINFO_s* e = GroupModeEntryOf(&built, d->deviceId);
      if (e == nullptr) {
        complete = false;
        break;
      }
      e->channelBitmap[d->channel] = '1';
      char* texts[3] = {e->alarmSwitch, e->cameraAlarmSwitch, e->videoBlockSwitch};
      for (int32_t kind = 0; kind < 3; ++kind) {
        texts[kind][d->channel] = d->groupValues[GroupValueSlot(kind, iMode)] != 0 ? '1' : '0';
      }
    }
  }
  lists->RebuildCloudPreviewOrder();
  if (!complete) {
    // The cloud and the tree have the new mode; the devices cannot all be
    // told, so none is and the result says the switch failed.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sgroup devices not collected, none told\n", kGroupTreeLog);
    iErrorCode = IPC_ERR;
    return;
  }
  std::vector<DevicePush> pushes;
  {
    IPCDeviceListLock hold(pContext);
    for (int32_t i = 0; i < built.Count(); ++i) {
      const QZWDEVICEGROUPDEVICEINFO_s& e = *built.Get(i);
      IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, e.deviceId);
      if (d == nullptr || d->IsOnline(IPC_LIST_CLOUD) == 0 || d->IsSharedIn(IPC_LIST_CLOUD) != 0) continue;
      DevicePush p;
      p.id = IPCDeviceId{d->GetDeviceID(), IPC_LIST_CLOUD, -1};
      p.sendPush = p.sendAlarm = p.sendLens = true;
      const bool recorder = d->GetDeviceType() == IPC_KIND_RECORDER;
      for (int32_t k = 0; k < kModeEntryChannels; ++k) {
        if (e.channelBitmap[k] != '1') continue;
        p.push.push_back(e.alarmSwitch[k] == '1' ? 1 : 0);
        p.alarm.push_back(e.cameraAlarmSwitch[k] == '1' ? 1 : 0);
        p.lens.push_back(e.videoBlockSwitch[k] == '1' ? 1 : 0);
        p.index.push_back(recorder ? k : -1);
        if (recorder && e.alarmSwitch[k] == '1' && d->GetDeviceMsgPushEnabled() == 0) p.devicePushFirst = true;
      }
      pushes.push_back(p);
    }
  }
  PushToDevices(pushes);
}

void IPCAppCloudDeviceGroupTask::UpdateAlarmInTree() {
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  std::vector<ChannelSwitches> changed;
  bool activeMode = false;
  {
    CloudGroupLock hold(lists);
    IPCGroupTreeNode* group = hold.Group(acGroupId);
    if (group == nullptr || group->GetGroupInfo() == nullptr) return;
    activeMode = group->GetGroupInfo()->mode == iMode;
    for (const QZWDEVICEGROUPDEVICEINFO_s& e : entries) {
      const char* texts[3] = {e.alarmSwitch, e.cameraAlarmSwitch, e.videoBlockSwitch};
      int32_t n = (int32_t)strnlen(e.channelBitmap, sizeof(e.channelBitmap));
      for (int32_t k = 0; k < n; ++k) {
        if (IPCGroupBitAt(e.channelBitmap, k) == 0) continue;
        IPCGroupTreeNode* node = group->FindDeviceChild(e.deviceId, k);
        if (node == nullptr) continue;
        ChannelSwitches c = {};
        UtilCopyText(c.deviceId, sizeof(c.deviceId), e.deviceId);
        c.channel = k;
        for (int32_t kind = 0; kind < 3; ++kind) {
          int32_t& slot = node->GetDeviceInfo()->groupValues[GroupValueSlot(kind, iMode)];
          // Only the switches the change names: the cloud keeps the others.
          if ((iSwitches & (1 << kind)) != 0) slot = IPCGroupBitAt(texts[kind], k);
          c.values[kind] = slot;
        }
        changed.push_back(c);
      }
    }
  }
  // A mode that is not the active one is only kept: the devices follow the
  // active mode.
  if (!activeMode) return;
  std::vector<DevicePush> pushes;
  {
    IPCDeviceListLock hold(pContext);
    for (const ChannelSwitches& c : changed) {
      IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, c.deviceId);
      if (d == nullptr) continue;
      bool recorder = d->GetDeviceType() == IPC_KIND_RECORDER;
      int32_t index = recorder ? c.channel : -1;
      DevicePush p;
      p.id = IPCDeviceId{d->GetDeviceID(), IPC_LIST_CLOUD, -1};
      p.sendPush = (iSwitches & QZW_ALARM_SWITCH_ALARM) != 0 && d->IsSupportMessagePush(index) != 0 &&
                   d->IsSharedIn(IPC_LIST_CLOUD) == 0;
      p.sendAlarm = (iSwitches & QZW_ALARM_SWITCH_CAMERA) != 0 && d->IsSupportSoundOrLightAlarm(0, index) != 0;
      p.sendLens = (iSwitches & QZW_ALARM_SWITCH_VIDEO_BLOCK) != 0 && d->IsSupportLensMask(0, index) != 0;
      if (!p.sendPush && !p.sendAlarm && !p.sendLens) continue;
      const bool ownPushOn = p.sendPush && recorder && c.values[0] != 0 && d->GetDeviceMsgPushEnabled() == 0;
      if (ownPushOn && !p.sendAlarm) {
        // The recorder's own entry (channel -1) rides in the same request.
        // The alarm part of that request names channels only, so with
        // alarm values the own push goes first in a request of its own.
        p.push.push_back(1);
        p.alarm.push_back(0);
        p.lens.push_back(-1);  // no lens mask for the recorder itself
        p.index.push_back(-1);
      }
      p.devicePushFirst = ownPushOn && p.sendAlarm;
      p.push.push_back(c.values[0]);
      p.alarm.push_back(c.values[1]);
      p.lens.push_back(c.values[2]);
      p.index.push_back(index);
      pushes.push_back(p);
    }
  }
  PushToDevices(pushes);
}

void IPCAppCloudDeviceGroupTask::PushToDevices(const std::vector<DevicePush>& pushes) {
  std::vector<uint32_t> posted;
  for (const DevicePush& p : pushes) {
    uint32_t id = 0;
    if (p.devicePushFirst && pContext->DevReqSetMessagePush(&id, &p.id, 1, -1, 1) == IPC_OK) posted.push_back(id);
    int32_t count = (int32_t)p.index.size();
    if (count == 0) continue;
    if (pContext->DevReqSetDefenceConfig(&id, &p.id, p.sendPush ? p.push.data() : nullptr,
                                         p.sendAlarm ? p.alarm.data() : nullptr, p.sendLens ? p.lens.data() : nullptr,
                                         p.index.data(), count, nullptr) == IPC_OK) {
      posted.push_back(id);
    }
  }
  // Their results are their own (they do not change the task's); only the
  // posted ones are waited for, together within one bound.
  const uint64_t deadline = PlatClockMonotonicMs() + IPC_GROUP_SUBTASK_WAIT_MS;
  for (uint32_t id : posted) {
    uint64_t now = PlatClockMonotonicMs();
    int32_t left = now < deadline ? (int32_t)(deadline - now) : 0;
    QZMESSAGE m;
    QZMessageClear(&m);
    if (IPCUtils::WaitForResult(id, left, &m, pContext->GetAppOutQueue(1)) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sdevice request 0x%08x gave no result in time\n", kGroupTreeLog,
             (unsigned)id);
    } else if (m.iParam0 != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sdevice request 0x%08x failed: %d\n", kGroupTreeLog, (unsigned)id,
             (int)m.iParam0);
    }
  }
}
