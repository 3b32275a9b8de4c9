/*
 * Owns a device's channel records, finds them by index with linear scans, copies them between
 * lists and turns indexes into request ids. Rebuild replaces a target's content while MergeInto
 * only adds and refreshes; both allocate new records for what they add, so the two lists never
 * share one.
 */
#include "engine/device/ipc_channel_list.h"

#include <stdint.h>

#include <new>

IPCChannelList::IPCChannelList() { UtilMutexCreate(&mutex); }

IPCChannelList::~IPCChannelList() {
  // The mutex goes first; the base destructor then frees every record.
  UtilMutexDestroy(&mutex);
}

// Forwards to the const search, so locking and matching exist once; the cast is sound because this
// object is not const.
IPCChannel* IPCChannelList::FindChannel(int32_t index) {
  return const_cast<IPCChannel*>(static_cast<const IPCChannelList*>(this)->FindChannel(index));
}

const IPCChannel* IPCChannelList::FindChannel(int32_t index) const {
  UtilMutexHold hold(&mutex);
  for (int32_t i = 0; i < count; i++) {
    if (items[i] != nullptr && items[i]->GetChannelId() == index) return items[i];
  }
  return nullptr;
}

int32_t IPCChannelList::IsChannelAdded(int32_t index) {
  IPCChannel* channel = FindChannel(index);
  return channel != nullptr && channel->IsAdded() != 0 ? 1 : 0;
}

static IPCChannel* FindIn(const QZArrayList<IPCChannel>& list, int32_t index) {
  for (int32_t i = 0; i < list.Count(); i++) {
    IPCChannel* c = list.Get(i);
    if (c != nullptr && c->GetChannelId() == index) return c;
  }
  return nullptr;
}

static void AppendOrFree(IPCChannelList* target, IPCChannel* channel) {
  if (target->Append(channel) != 0) delete channel;
}

void IPCChannelList::Rebuild(IPCChannelList* source, IPCChannelList* target, int32_t replace) {
  if (source == nullptr || target == nullptr || source == target) return;
  UtilMutexHold hold(&source->mutex);
  // Flag 0 sets the old records aside (last first) so that their capability
  // blocks can survive; flag 1 makes an exact copy.
  QZArrayList<IPCChannel> aside;
  // Going from the end keeps the positions still to visit unchanged: old indexes 0, 1, 2 land in
  // aside as 2, 1, 0. The list aside frees them when the function returns.
  if (replace == 0) {
    for (int32_t i = target->Count() - 1; i >= 0; i--) {
      IPCChannel* old = target->TakeAt(i);
      if (old != nullptr && aside.Append(old) != 0) delete old;
    }
  }
  target->Clear();
  for (int32_t i = 0; i < source->Count(); i++) {
    const IPCChannel* from = source->Get(i);
    if (from == nullptr) continue;
    IPCChannel* copy = new (std::nothrow) IPCChannel();
    if (copy == nullptr) continue;
    IPCChannel::CopyFrom(from, copy);
    if (replace == 0) {
      // CopyFrom has already written the source's capabilities, so the kept ones must be applied
      // after it.
      const IPCChannel* kept = FindIn(aside, from->GetChannelId());
      if (kept != nullptr) IPCChannel::CopyCapabilities(kept, copy);
    }
    AppendOrFree(target, copy);
  }
}

void IPCChannelList::MergeInto(const IPCChannelList* source, IPCChannelList* target) {
  if (source == nullptr || target == nullptr || source == target) return;
  for (int32_t i = 0; i < source->Count(); i++) {
    const IPCChannel* from = source->Get(i);
    if (from == nullptr) continue;
    // The target is searched as it grows, so a second source entry with the same index refreshes
    // the copy just added instead of duplicating it.
    IPCChannel* found = FindIn(*target, from->GetChannelId());
    if (found != nullptr) {
      IPCChannel::CopyCapabilities(from, found);
      continue;
    }
    IPCChannel* copy = new (std::nothrow) IPCChannel();
    if (copy == nullptr) continue;
    IPCChannel::CopyFrom(from, copy);
    AppendOrFree(target, copy);
  }
}

// For example, 0 gives 1 and -1 stays -1. The comparison with INT32_MAX comes before the addition,
// which would otherwise overflow.
int32_t ChannelIndexToId(int32_t channelIndex) {
  if (channelIndex < 0) return channelIndex;
  // A stored index can hold any value: the largest has no id that fits.
  return channelIndex < INT32_MAX ? channelIndex + 1 : -1;
}
