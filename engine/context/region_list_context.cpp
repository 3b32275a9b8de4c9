// The region list context: the merge of a region reply and the valid-only
// copies.
#include "engine/context/region_list_context.h"

#include "vms-libs/util/util_text_copy.h"

// Takes the lock itself, so a writer already inside Lock and Unlock must not call it.
void IPCRegionListContext::Clear() {
  std::lock_guard<std::mutex> hold(lock);
  rootRegions.Clear();
  childrenRegions.Clear();
}

// Finds entries with valid 0 as well; a caller that wants only current regions has to test the
// flag.
const IPCAppRegion_s* IPCRegionListContext::FindRootRegion(int32_t* index, int32_t id) const {
  for (int32_t i = 0; i < rootRegions.Count(); ++i) {
    if (rootRegions.Get(i)->regionId != id) continue;
    if (index != nullptr) *index = i;
    return rootRegions.Get(i);
  }
  return nullptr;
}

// Locks here on behalf of both public copies, which therefore must be called without the lock.
int32_t IPCRegionListContext::CopyValid(const IPCREGIONLIST& from, std::vector<IPCAppRegion_s>* target) {
  if (target == nullptr) return 0;
  std::lock_guard<std::mutex> hold(lock);
  return IPCListCopyOut(from, target, [](const IPCAppRegion_s& r) { return r.valid != 0; });
}

int32_t IPCRegionListContext::CopyRootRegions(std::vector<IPCAppRegion_s>* target) {
  return CopyValid(rootRegions, target);
}

int32_t IPCRegionListContext::CopyChildrenRegions(std::vector<IPCAppRegion_s>* target) {
  return CopyValid(childrenRegions, target);
}

// With regions 1 and 2 stored and a reply of 2 and 3, region 1 stays but turns invalid, 2 is
// updated in place and 3 is appended. An id repeated in the reply updates the same entry again.
int32_t IPCRegionListContext::Merge(IPCREGIONLIST* list, const QZArrayList<QZWVMSRegion_s>& reply) {
  for (int32_t i = 0; i < list->Count(); ++i) list->Get(i)->valid = 0;
  for (int32_t k = 0; k < reply.Count(); ++k) {
    const QZWVMSRegion_s& from = *reply.Get(k);
    IPCAppRegion_s* entry = nullptr;
    for (int32_t i = 0; i < list->Count() && entry == nullptr; ++i) {
      if (list->Get(i)->regionId == from.regionId) entry = list->Get(i);
    }
    if (entry == nullptr) {
      // The new entry starts zeroed, so the fields no reply fills read as 0. The pointer is then
      // fetched from the list, because the list holds a copy.
      if (list->AppendCopy(IPCAppRegion_s{}) != 0) return -1;
      entry = list->Get(list->Count() - 1);
    }
    entry->hasChildren = from.hasChildren;
    entry->levelOrder = from.levelOrder;
    entry->projectId = from.projectId;
    entry->regionId = from.regionId;
    entry->regionLevel = from.regionLevel;
    UtilCopyText(entry->regionName, sizeof(entry->regionName), from.regionName);
    entry->valid = 1;
  }
  return 0;
}
