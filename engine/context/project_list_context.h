// IPCProjectListContext: the sites (projects) a VMS reported, kept for the
// request functions' copies: the root sites, the children of the last site
// asked for, the project forest (with the cameras of each node and the
// recorders met) and the site forest (with its cameras).
//
// The VMS site tasks write a list on the executor thread inside one
// Lock/Unlock pair; the Copy operations take the same lock on the callers'
// threads and copy only the records marked valid. The lock is not
// re-entrant: a writer that holds it clears with takeLock false.
#pragma once
#include <stdint.h>

#include <map>
#include <mutex>
#include <vector>

#include "engine/context/ipc_record_list_copy.h"
#include "engine/requests/vms/vms_records.h"

class IPCAPPCONTEXT;

// One site as the context keeps it.
struct IPCAppProject_s {
  int64_t id;
  int64_t parentId;
  int32_t level;
  int32_t hasChildren;
  int32_t hasDevices;
  char name[QZW_VMS_TEXT_SIZE];
  char role[QZW_VMS_ROLE_SIZE];
  char timeZone[QZW_VMS_ROLE_SIZE];
  int32_t deviceCount;
  int32_t valid;
};

using IPCVmsCameraTree = std::map<int64_t, std::vector<QZWVMSForestIpc_s>>;

// One kind of site list: its records, and for a forest its cameras by node
// id and its recorders.
class IPCPROJECTLIST : public QZArrayList<IPCAppProject_s> {
 public:
  IPCVmsCameraTree tree;
  std::vector<QZWVMSForestNvr_s> nodes;
};

class IPCProjectListContext {
 public:
  IPCProjectListContext() = default;
  IPCProjectListContext(const IPCProjectListContext&) = delete;
  IPCProjectListContext& operator=(const IPCProjectListContext&) = delete;

  void SetContext(IPCAPPCONTEXT* context) { owner = context; }
  IPCAPPCONTEXT* GetContext() const { return owner; }
  void Lock() { lock.lock(); }
  void Unlock() { lock.unlock(); }

  // For a writer that holds the lock.
  IPCPROJECTLIST* GetRootProjects() { return &rootProjects; }
  IPCPROJECTLIST* GetChildrenProjects() { return &childrenProjects; }
  IPCPROJECTLIST* GetProjectForest() { return &projectForest; }
  IPCPROJECTLIST* GetSiteForest() { return &siteForest; }

  // Empty the list (records, tree and recorders), under the lock when
  // takeLock is set.
  void ClearRootProjects(bool takeLock);
  void ClearChildrenProjects(bool takeLock);
  void ClearProjectForest(bool takeLock);
  void ClearSiteForest(bool takeLock);

  // The root site of id, with its index into *index when given; null when
  // there is none. For a caller that holds the lock.
  const IPCAppProject_s* FindRootProject(int32_t* index, int64_t id) const;

  // Append copies of the valid records to target: its new count.
  int32_t CopyRootProjects(std::vector<IPCAppProject_s>* target);
  int32_t CopyChildrenProjects(std::vector<IPCAppProject_s>* target);
  // The same, and target's tree and recorders become the forest's (left as
  // they are when target is the forest itself).
  int32_t CopyProjectForest(IPCPROJECTLIST* target);
  int32_t CopySiteForest(IPCPROJECTLIST* target);

 private:
  void Clear(IPCPROJECTLIST* list, bool takeLock);
  int32_t CopyValid(const IPCPROJECTLIST& from, std::vector<IPCAppProject_s>* target);
  int32_t CopyForest(IPCPROJECTLIST* from, IPCPROJECTLIST* target);

  std::mutex lock;
  IPCAPPCONTEXT* owner = nullptr;
  IPCPROJECTLIST rootProjects;
  IPCPROJECTLIST childrenProjects;
  IPCPROJECTLIST projectForest;
  IPCPROJECTLIST siteForest;
};
