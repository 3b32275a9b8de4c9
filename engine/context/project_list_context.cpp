// The project list context: clears and valid-only copies of its four lists.
#include "engine/context/project_list_context.h"

// The base list's Clear knows only the records, so the tree and the recorders are emptied
// separately, all within one hold of the lock so that no copy sees half of it.
void IPCProjectListContext::Clear(IPCPROJECTLIST* list, bool takeLock) {
  if (takeLock) Lock();
  list->Clear();
  list->tree.clear();
  list->nodes.clear();
  if (takeLock) Unlock();
}

void IPCProjectListContext::ClearRootProjects(bool takeLock) { Clear(&rootProjects, takeLock); }
void IPCProjectListContext::ClearChildrenProjects(bool takeLock) { Clear(&childrenProjects, takeLock); }
void IPCProjectListContext::ClearProjectForest(bool takeLock) { Clear(&projectForest, takeLock); }
void IPCProjectListContext::ClearSiteForest(bool takeLock) { Clear(&siteForest, takeLock); }

// The valid flag is not looked at, so a record marked invalid is found too. index is left
// untouched when nothing matches.
const IPCAppProject_s* IPCProjectListContext::FindRootProject(int32_t* index, int64_t id) const {
  for (int32_t i = 0; i < rootProjects.Count(); ++i) {
    if (rootProjects.Get(i)->id != id) continue;
    if (index != nullptr) *index = i;
    return rootProjects.Get(i);
  }
  return nullptr;
}

// Takes no lock: the copy functions call it with the lock already held, and locking again would
// hang.
int32_t IPCProjectListContext::CopyValid(const IPCPROJECTLIST& from, std::vector<IPCAppProject_s>* target) {
  return IPCListCopyOut(from, target, [](const IPCAppProject_s& p) { return p.valid != 0; });
}

int32_t IPCProjectListContext::CopyRootProjects(std::vector<IPCAppProject_s>* target) {
  if (target == nullptr) return 0;
  std::lock_guard<std::mutex> hold(lock);
  return CopyValid(rootProjects, target);
}

int32_t IPCProjectListContext::CopyChildrenProjects(std::vector<IPCAppProject_s>* target) {
  if (target == nullptr) return 0;
  std::lock_guard<std::mutex> hold(lock);
  return CopyValid(childrenProjects, target);
}

int32_t IPCProjectListContext::CopyForest(IPCPROJECTLIST* from, IPCPROJECTLIST* target) {
  if (target == nullptr) return 0;
  std::lock_guard<std::mutex> hold(lock);
  // The valid records go through a separate vector, so the list does not grow while it is being
  // read. A forest of 3 records, 2 of them valid, ends with 5.
  if (target == from) {
    // Into itself: the valid records once more, the tree as it is.
    std::vector<IPCAppProject_s> valid;
    CopyValid(*from, &valid);
    IPCListAppendCopies(from, valid);
    return from->Count();
  }
  std::vector<IPCAppProject_s> valid;
  CopyValid(*from, &valid);
  // On failure target keeps its old tree and recorders. On success its records are added to, but
  // its tree and recorders are replaced outright.
  if (IPCListAppendCopies(target, valid) != 0) return -1;
  int32_t n = target->Count();
  target->tree = from->tree;
  target->nodes = from->nodes;
  return n;
}

int32_t IPCProjectListContext::CopyProjectForest(IPCPROJECTLIST* target) { return CopyForest(&projectForest, target); }
int32_t IPCProjectListContext::CopySiteForest(IPCPROJECTLIST* target) { return CopyForest(&siteForest, target); }
