// IPCChannelList: the channels of one device, owned with their records.
//
// The list's mutex guards only its item array during a search or a rebuild;
// the records themselves are read and written under the device-list lock,
// which every caller holds.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_channel.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/util_mutex.h"

class IPCChannelList : public QZArrayList<IPCChannel> {
 public:
  IPCChannelList();
  ~IPCChannelList() override;

  // Destroys every record; the item array stays.
  void DeleteAll() { Clear(); }
  // The first record whose index equals the argument, else null. The
  // pointer stays valid while the caller holds the device-list lock.
  IPCChannel* FindChannel(int32_t index);
  const IPCChannel* FindChannel(int32_t index) const;
  // 1 when FindChannel finds a record and its added word is set.
  int32_t IsChannelAdded(int32_t index);

  // Replaces the target's records by copies of the source's. With replace 0
  // a channel already present (same index) keeps its module document and
  // capability blocks. A record that cannot be appended is destroyed.
  static void Rebuild(IPCChannelList* source, IPCChannelList* target, int32_t replace);
  // Adds the source's channels that the target lacks, and gives the ones it
  // has the source's module document and capability blocks; nothing is removed.
  static void MergeInto(const IPCChannelList* source, IPCChannelList* target);

 private:
  // Taken by the const search as well: it guards the item array, not the
  // list's value.
  mutable UtilMutex mutex;
};

// The 1-based channel id of requests: index n >= 0 gives n + 1; a negative
// value (the device itself) is returned unchanged; INT32_MAX, whose id would
// not fit, gives -1.
int32_t ChannelIndexToId(int32_t channelIndex);
