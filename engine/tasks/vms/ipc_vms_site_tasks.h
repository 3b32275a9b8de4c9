// The VMS site and region tasks: each sends one request of the family and
// keeps what the reply says in the project or region list context, under
// that context's lock.
//
// - Site lists (roots, children of a site): the list is emptied, then
//   filled with the reply's sites (valid; parent 0 for roots, the asked
//   site for children); a reply that cannot be read leaves it empty.
// - Forests (the project forest with its recorders, the site device tree
//   by a search text): the list, its cameras and recorders are replaced by
//   the reply's, empty when the reply says nothing.
// - Region lists (roots of a project, children of a region): every entry is
//   marked invalid, then each reply region updates the entry of its id or
//   is appended; a region the reply no longer names stays invalid.
//
// Without the target context nothing is stored and the result is -1.
#pragma once
#include <stdint.h>

#include "engine/tasks/vms/ipc_vms_request_task.h"

class IPCAppVMSRootProjectsTask : public IPCAppVmsRequestTask {
 public:
  using IPCAppVmsRequestTask::IPCAppVmsRequestTask;

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;
};

class IPCAppVMSChildrenProjectsTask : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSChildrenProjectsTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId, int64_t parent);

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  int64_t llParentSiteId;
};

// The project forest (role) or the site device tree (search text).
class IPCAppVMSForestTask : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSForestTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId, const char* text,
                      bool siteTree);

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  char acText[IPC_VMS_ID_BYTES] = {};
  bool bSiteTree;
};

// The root regions of a project (parent region below 0) or the children
// of a region.
class IPCAppVMSRegionsTask : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSRegionsTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId, int32_t projectId,
                       int32_t parentRegionId);

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  int32_t iProjectId;
  int32_t iParentRegionId;
};
