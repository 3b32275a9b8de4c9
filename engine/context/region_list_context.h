// IPCRegionListContext: the regions of a VMS project, as the region tasks
// last read them: the root regions and the children of the last region
// asked for. A region the server no longer names stays with valid 0; the
// copies hand out only valid ones.
//
// Threads: the region tasks write on the executor thread under the lock,
// the copies take it on their callers' threads; not re-entrant.
#pragma once
#include <stdint.h>

#include <mutex>
#include <vector>

#include "engine/context/ipc_record_list_copy.h"
#include "engine/requests/vms/vms_records.h"

class IPCAPPCONTEXT;

// One region as the context keeps it.
struct IPCAppRegion_s {
  char reserved[QZW_VMS_MESSAGE_SIZE];  // no reply fills it
  int32_t hasChildren;
  int32_t levelOrder;
  int32_t unused;
  int64_t projectId;
  int32_t regionId;
  int32_t regionLevel;
  char regionName[QZW_VMS_TEXT_SIZE];
  int32_t valid;
};

class IPCREGIONLIST : public QZArrayList<IPCAppRegion_s> {};

class IPCRegionListContext {
 public:
  IPCRegionListContext() = default;
  IPCRegionListContext(const IPCRegionListContext&) = delete;
  IPCRegionListContext& operator=(const IPCRegionListContext&) = delete;

  void SetContext(IPCAPPCONTEXT* context) { owner = context; }
  IPCAPPCONTEXT* GetContext() const { return owner; }
  void Lock() { lock.lock(); }
  void Unlock() { lock.unlock(); }

  // For a writer that holds the lock.
  IPCREGIONLIST* GetRootRegions() { return &rootRegions; }
  IPCREGIONLIST* GetChildrenRegions() { return &childrenRegions; }
  // Empties both lists under the lock.
  void Clear();
  // The root region of id (and its index); null when none. Lock held.
  const IPCAppRegion_s* FindRootRegion(int32_t* index, int32_t id) const;

  // Append copies of the valid regions to target: its new count.
  int32_t CopyRootRegions(std::vector<IPCAppRegion_s>* target);
  int32_t CopyChildrenRegions(std::vector<IPCAppRegion_s>* target);

  // The store of a region reply (lock held): every entry invalid, then each
  // reply region updates the entry of its id or is appended, valid. 0, or
  // -1 when an entry cannot be made (the regions after it are not stored).
  static int32_t Merge(IPCREGIONLIST* list, const QZArrayList<QZWVMSRegion_s>& reply);

 private:
  int32_t CopyValid(const IPCREGIONLIST& from, std::vector<IPCAppRegion_s>* target);

  std::mutex lock;
  IPCAPPCONTEXT* owner = nullptr;
  IPCREGIONLIST rootRegions;
  IPCREGIONLIST childrenRegions;
};
