// The preview orders of the cloud and local lists: one entry per whole
// camera and one per added channel of a recorder or multi-sensor camera.
#include "engine/context/ipc_device_list_context.h"

namespace {

bool AppendEntry(QZArrayList<IPCDeviceForPreview>* list, int64_t deviceId, int32_t channel, int32_t kind) {
  return list->AppendCopy(IPCDeviceForPreview{deviceId, channel, kind}) == 0;
}

// Decides the shape of an entry: true means one entry per channel, false one entry for the whole
// camera with channel -1.
bool ByChannel(const IPCDEVICE* d) { return d->GetDeviceType() != IPC_KIND_CAMERA || d->IsMultiSensor() != 0; }

}  // namespace

// Must name the same list types as OrderList. Other types give null, so callers with an unchecked
// type test OrderList before they lock.
UtilMutex* IPCDeviceListContext::OrderLock(int32_t listType) {
  return listType == IPC_LIST_CLOUD ? &cloudOrderLock : listType == IPC_LIST_LOCAL ? &localOrderLock : nullptr;
}

QZArrayList<IPCDeviceForPreview>* IPCDeviceListContext::OrderList(int32_t listType) {
  return listType == IPC_LIST_CLOUD ? &cloudOrder : listType == IPC_LIST_LOCAL ? &localOrder : nullptr;
}

// The caller must hold the device-list lock for the lookups, the group lock for the tree and the
// lock of the list being filled; RebuildCloudPreviewOrder takes all three.
int32_t IPCDeviceListContext::BuildCloudPreviewOrder(QZArrayList<IPCDeviceForPreview>* list) {
  IPCGroupTreeNode* ordered = IPCGroupTreeNode::InitEmptyGroupNode();
  // The copied record carries the root's id, by which LoadGroupTree chooses to list the top-level
  // groups.
  ordered->SetGroupInfoCopy(cloudRoot->GetGroupInfo());
  // Top-level groups in display order, each with its devices in order.
  LoadGroupTree(ordered, 0, 0);
  for (int32_t g = 0; g < ordered->ChildCount(); g++) {
    const IPCGroupTreeNode* group = ordered->ChildAt(g);
    for (int32_t i = 0; i < group->ChildCount(); i++) {
      const IPCGroupTreeNode* node = group->ChildAt(i);
      const IPCGroupDeviceInfo* info = node->GetDeviceInfo();
      if (!node->IsDeviceNode() || info == nullptr) continue;
      IPCDEVICE* d = FindDeviceByIdText(nullptr, info->deviceId, 0);
      // The tree may still name a device that has left the cloud list; such a node gives no entry.
      if (d == nullptr) continue;
      if (d->GetDeviceType() == IPC_KIND_RECORDER || d->IsMultiSensor() != 0) {
        const IPCChannel* channel = d->GetChannelList()->FindChannel(info->channel);
        // A recorder or multi-sensor node counts only while its channel exists and is added.
        if (channel == nullptr || channel->IsAdded() == 0) continue;
      }
      // A plain camera becomes {id, -1} whatever channel its node has; channel 3 of a recorder
      // becomes {id, 3}.
      AppendEntry(list, d->GetDeviceID(), ByChannel(d) ? info->channel : -1, d->GetDeviceType());
    }
  }
  delete ordered;
  return 0;
}

int32_t IPCDeviceListContext::RebuildCloudPreviewOrder() {
  // The order is device list, preview order, groups. Keep it when adding locks, since a path
  // taking them in reverse could deadlock.
  UtilMutexHold devices(&listLock);
  UtilMutexHold order(&cloudOrderLock);
  UtilMutexHold groups(&groupLock);
  cloudOrder.Clear();
  return BuildCloudPreviewOrder(&cloudOrder);
}

int32_t IPCDeviceListContext::RebuildLocalPreviewOrder() {
  // No group lock is needed: the local order comes from the device array, not from a group tree.
  UtilMutexHold devices(&listLock);
  UtilMutexHold order(&localOrderLock);
  localOrder.Clear();
  // The records in the order CopyDevices gives them (online, offline, shared
  // in), read in place: the device-list lock is held throughout, so copies
  // would only cost a whole record each.
  for (int32_t pass = 0; pass < 3; pass++) {
    for (int32_t i = 0; i < deviceList.Count(); i++) {
      IPCDEVICE* d = deviceList.Get(i);
      if (!InCopyPass(d, IPC_LIST_LOCAL, pass)) continue;
      if (!ByChannel(d)) {
        AppendEntry(&localOrder, d->GetDeviceID(), -1, d->GetDeviceType());
        continue;
      }
      IPCChannelList* channels = d->GetChannelList();
      for (int32_t c = 0; c < channels->Count(); c++) {
        const IPCChannel* channel = channels->Get(c);
        // A recorder with channels 0, 1 and 2 of which 1 is not added gives entries for 0 and 2.
        if (channel->IsAdded() != 0)
          AppendEntry(&localOrder, d->GetDeviceID(), channel->GetChannelId(), d->GetDeviceType());
      }
    }
  }
  return 0;
}

int32_t IPCDeviceListContext::ClearCloudPreviewOrder() {
  UtilMutexHold order(&cloudOrderLock);
  cloudOrder.Clear();
  return 0;
}

int32_t IPCDeviceListContext::GetFirstPreviewDevice(int32_t isLocal, IPCDeviceForPreview* out) {
  const int32_t type = isLocal != 0 ? IPC_LIST_LOCAL : IPC_LIST_CLOUD;
  // type can only be local or cloud here, so neither the lock nor the list is null.
  UtilMutexHold order(OrderLock(type));
  const IPCDeviceForPreview* first = OrderList(type)->GetFirst();
  if (first == nullptr) return 0;
  // A copy: the entry goes with the next rebuild.
  if (out != nullptr) *out = *first;
  return 1;
}

// The answer is in the outputs, as the result is 0 in every case. In the order A, B, C, B has C as
// neighbour going forward and A going back; going forward from C, or from an entry not in the
// order, gives -1 for both.
int32_t IPCDeviceListContext::GetNeighbourPreviewDevice(const IPCDeviceId* id, int32_t channel, int32_t forward,
                                                        int64_t* outId, int32_t* outChannel) {
  // This early return leaves the outputs unwritten.
  if (id == nullptr || OrderList(id->iListType) == nullptr) return 0;
  int64_t nextId = -1;
  int32_t nextChannel = -1;
  {
    UtilMutexHold order(OrderLock(id->iListType));
    const QZArrayList<IPCDeviceForPreview>* list = OrderList(id->iListType);
    const int32_t n = list->Count();
    bool after = false;
    for (int32_t k = 0; k < n; k++) {
      // Mirrors the index for the backward direction: with n = 3, k = 0, 1, 2 reads entries 2, 1,
      // 0, so one loop serves both.
      const IPCDeviceForPreview* e = list->Get(forward != 0 ? k : n - 1 - k);
      // Tested before after is updated, so the entry taken is the one following the match, not the
      // match itself.
      if (after) {
        nextId = e->llDeviceId;
        nextChannel = e->iChannel;
        break;
      }
      after = e->llDeviceId == id->llDeviceId && e->iChannel == channel;
    }
  }
  if (outId != nullptr) *outId = nextId;
  if (outChannel != nullptr) *outChannel = nextChannel;
  return 0;
}

// A miss returns the list length, one past the last valid index: with three entries the hits are 0
// to 2 and a miss is 3. A null id or a type without an order returns 0, the same value as a hit on
// the first entry.
int32_t IPCDeviceListContext::GetPreviewIndex(const IPCDeviceId* id, int32_t channel) {
  if (id == nullptr || OrderList(id->iListType) == nullptr) return 0;
  UtilMutexHold order(OrderLock(id->iListType));
  const QZArrayList<IPCDeviceForPreview>* list = OrderList(id->iListType);
  for (int32_t k = 0; k < list->Count(); k++) {
    const IPCDeviceForPreview* e = list->Get(k);
    if (e->llDeviceId == id->llDeviceId && e->iChannel == channel) return k;
  }
  return list->Count();
}

int32_t IPCDeviceListContext::GetPreviewDeviceCount(int32_t type) {
  // This type has no order list, so its count is fixed at one.
  if (type == IPC_LIST_DIRECT) return 1;
  if (OrderList(type) == nullptr) return 0;
  UtilMutexHold order(OrderLock(type));
  return OrderList(type)->Count();
}
