// The VMS site and region tasks' requests and stores.
#include "engine/tasks/vms/ipc_vms_site_tasks.h"

#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/project_list_context.h"
#include "engine/context/region_list_context.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_records.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Sends the site, forest and region requests and turns their replies into entries of the shared
// project and region lists. Each SendRequest hands over the task's ids and the answer queue; the
// matching Store decodes the reply into local containers, then locks the target context only while
// it fills the list. Site records get their parent from the caller, forest nodes carry their own,
// and both are converted to one project type. Site lists stay empty after a failed read, while
// forests and regions keep whatever the reader delivered.
IPCAppProject_s FromSite(const QZWVMSProject_s& site, int64_t parentId) {
  IPCAppProject_s p{};
  p.id = site.siteId;
  p.parentId = parentId;
  p.level = site.siteLevel;
  p.hasChildren = site.hasChildren;
  p.hasDevices = site.hasDevices;
  UtilCopyText(p.name, sizeof(p.name), site.siteName);
  UtilCopyText(p.role, sizeof(p.role), site.roleType);
  UtilCopyText(p.timeZone, sizeof(p.timeZone), site.timeZone);
  p.deviceCount = site.siteDeviceNum;
  p.valid = 1;
  return p;
}

// A forest arrives as a flat array, so the tree lives in each node's own parentId. The fields not
// set here, such as hasChildren, hasDevices and timeZone, stay zero from the initialisation of p.
IPCAppProject_s FromNode(const QZWVMSProjectForest_s& node) {
  IPCAppProject_s p{};
  p.id = node.id;
  p.parentId = node.parentId;
  p.level = node.lvl;
  UtilCopyText(p.name, sizeof(p.name), node.name);
  UtilCopyText(p.role, sizeof(p.role), node.role);
  p.deviceCount = node.devNum;
  p.valid = 1;
  return p;
}

// Replaces list with the sites when read is 0, else leaves it empty.
void StoreSites(IPCPROJECTLIST* list, const QZArrayList<QZWVMSProject_s>& sites, int32_t read, int64_t parentId) {
  list->Clear();
  if (read != 0) return;
  for (int32_t i = 0; i < sites.Count(); ++i) {
    // The first append that fails ends the copy; the sites added before it stay in the list.
    if (list->AppendCopy(FromSite(*sites.Get(i), parentId)) != 0) return;
  }
}

}  // namespace

int32_t IPCAppVMSRootProjectsTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetRootProjects(acVmsId, CommAnswerQueue());
}

void IPCAppVMSRootProjectsTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  QZArrayList<QZWVMSProject_s> sites;
  // The reply is decoded before the lock is taken, so the lock covers only the refill. A null
  // object gives IPC_ERR, which makes StoreSites leave the list empty.
  int32_t read = object != nullptr ? object->OnGetRootProjects(commId, &sites, acVmsId) : IPC_ERR;
  IPCProjectListContext* projects = pContext->GetProjectListContext();
  // This return comes before Lock, so no unlock is owed.
  if (projects == nullptr) return ReadFailed(IPC_ERR);
  projects->Lock();
  StoreSites(projects->GetRootProjects(), sites, read, 0);
  projects->Unlock();
  ReadFailed(read);
}

IPCAppVMSChildrenProjectsTask::IPCAppVMSChildrenProjectsTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             const char* vmsId, int64_t parent)
    : IPCAppVmsRequestTask(outRequestId, context, vmsId), llParentSiteId(parent) {}

int32_t IPCAppVMSChildrenProjectsTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetChildrenProjects(acVmsId, llParentSiteId, CommAnswerQueue());
}

void IPCAppVMSChildrenProjectsTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  QZArrayList<QZWVMSProject_s> sites;
  int32_t read =
      object != nullptr ? object->OnGetChildrenProjects(commId, &sites, acVmsId, llParentSiteId) : IPC_ERR;
  IPCProjectListContext* projects = pContext->GetProjectListContext();
  if (projects == nullptr) return ReadFailed(IPC_ERR);
  projects->Lock();
  // The asked site's id becomes the parent of each stored child, for example parent 42 for every
  // site in the reply to a request for site 42.
  StoreSites(projects->GetChildrenProjects(), sites, read, llParentSiteId);
  projects->Unlock();
  ReadFailed(read);
}

IPCAppVMSForestTask::IPCAppVMSForestTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId,
                                         const char* text, bool siteTree)
    : IPCAppVmsRequestTask(outRequestId, context, vmsId), bSiteTree(siteTree) {
  // A null text is stored as an empty string, so both requests in SendRequest can pass acText
  // without a test.
  UtilCopyText(acText, sizeof(acText), text != nullptr ? text : "");
}

int32_t IPCAppVMSForestTask::SendRequest(QZWCOMMHLCLOUD* object) {
  // The same text is the second argument of both requests; bSiteTree alone decides which one is
  // sent, and Store tests the same flag to choose the reader and the list.
  if (bSiteTree) return object->GetSiteDeviceTree(acVmsId, acText, CommAnswerQueue());
  return object->GetProjectForest(acVmsId, acText, CommAnswerQueue());
}

void IPCAppVMSForestTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  QZArrayList<QZWVMSProjectForest_s> nodes;
  IPCVmsCameraTree cameras;
  std::vector<QZWVMSForestNvr_s> recorders;
  // What the reader could not read is an empty forest: no test of its code.
  if (object != nullptr && bSiteTree) {
    object->OnGetSiteDeviceTree(commId, &nodes, &cameras);
  } else if (object != nullptr) {
    object->OnGetProjectForest(commId, &nodes, &cameras, &recorders);
  }
  IPCProjectListContext* projects = pContext->GetProjectListContext();
  if (projects == nullptr) return ReadFailed(IPC_ERR);
  projects->Lock();
  // The two kinds of forest are kept in separate lists, so refreshing one leaves the other as it
  // was.
  IPCPROJECTLIST* list = bSiteTree ? projects->GetSiteForest() : projects->GetProjectForest();
  list->Clear();
  for (int32_t i = 0; i < nodes.Count(); ++i) {
    // Nodes appended before a failure stay, and the swaps below still run.
    if (list->AppendCopy(FromNode(*nodes.Get(i))) != 0) break;
  }
  // Swapping hands over the cameras without copying them. The list's former cameras end up in the
  // local variable and are destroyed when the method returns, after the lock is released.
  list->tree.swap(cameras);
  // Only the project forest reader fills recorders, so the site tree leaves list->nodes alone.
  if (!bSiteTree) list->nodes.swap(recorders);
  projects->Unlock();
}

IPCAppVMSRegionsTask::IPCAppVMSRegionsTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId,
                                           int32_t projectId, int32_t parentRegionId)
    : IPCAppVmsRequestTask(outRequestId, context, vmsId), iProjectId(projectId), iParentRegionId(parentRegionId) {}

int32_t IPCAppVMSRegionsTask::SendRequest(QZWCOMMHLCLOUD* object) {
  // Any negative parent means the roots. Zero is an ordinary region id here: parent 0 asks for the
  // children of region 0.
  if (iParentRegionId < 0) return object->GetRootRegions(acVmsId, iProjectId, CommAnswerQueue());
  return object->GetChildrenRegions(acVmsId, iProjectId, iParentRegionId, CommAnswerQueue());
}

void IPCAppVMSRegionsTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  QZArrayList<QZWVMSRegion_s> regions;
  // This is the same test as in SendRequest, so the reply is decoded by the reader that fits the
  // request sent.
  bool roots = iParentRegionId < 0;
  // The reader's code is not tested: a region it could not read in full is
  // still named by its id.
  if (object != nullptr && roots) {
    object->OnGetRootRegions(commId, &regions);
  } else if (object != nullptr) {
    object->OnGetChildrenRegions(commId, &regions);
  }
  IPCRegionListContext* context = pContext->GetRegionListContext();
  if (context == nullptr) return ReadFailed(IPC_ERR);
  context->Lock();
  // Merge also runs when object is null, then with no regions at all. Root regions and child
  // regions go to different lists.
  int32_t stored = IPCRegionListContext::Merge(roots ? context->GetRootRegions() : context->GetChildrenRegions(), regions);
  context->Unlock();
  // Only a failed merge is reported from here on; the readers' codes were dropped above.
  if (stored != 0) ReadFailed(IPC_ERR);
}
