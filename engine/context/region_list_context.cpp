// The region list context: the merge of a region reply and the valid-only
// copies.
#include "engine/context/region_list_context.h"

#include "vms-libs/util/util_text_copy.h"

void IPCRegionListContext::Clear() {
  std::lock_guard<std::mutex> hold(lock);
  rootRegions.clear();
  childrenRegions.clear();
}

const IPCAppRegion_s* IPCRegionListContext::FindRootRegion(int32_t* index, int32_t id) const {
  for (size_t i = 0; i < rootRegions.size(); ++i) {
    if (rootRegions[i].regionId != id) continue;
    if (index != nullptr) *index = (int32_t)i;
    return &rootRegions[i];
  }
  return nullptr;
}

int32_t IPCRegionListContext::CopyValid(const std::vector<IPCAppRegion_s>& from, std::vector<IPCAppRegion_s>* target) {
  if (target == nullptr) return 0;
  std::lock_guard<std::mutex> hold(lock);
  for (const IPCAppRegion_s& r : from) {
    if (r.valid != 0) target->push_back(r);
  }
  return (int32_t)target->size();
}

int32_t IPCRegionListContext::CopyRootRegions(std::vector<IPCAppRegion_s>* target) {
  return CopyValid(rootRegions, target);
}

int32_t IPCRegionListContext::CopyChildrenRegions(std::vector<IPCAppRegion_s>* target) {
  return CopyValid(childrenRegions, target);
}

void IPCRegionListContext::Merge(std::vector<IPCAppRegion_s>* list, const std::vector<QZWVMSRegion_s>& reply) {
  for (IPCAppRegion_s& r : *list) r.valid = 0;
  for (const QZWVMSRegion_s& from : reply) {
    IPCAppRegion_s* entry = nullptr;
    for (IPCAppRegion_s& r : *list) {
      if (r.regionId == from.regionId) {
        entry = &r;
        break;
      }
    }
    if (entry == nullptr) {
      list->push_back(IPCAppRegion_s{});
      entry = &list->back();
    }
    entry->hasChildren = from.hasChildren;
    entry->levelOrder = from.levelOrder;
    entry->projectId = from.projectId;
    entry->regionId = from.regionId;
    entry->regionLevel = from.regionLevel;
    UtilCopyText(entry->regionName, sizeof(entry->regionName), from.regionName);
    entry->valid = 1;
  }
}
