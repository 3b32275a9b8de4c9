// The VMS site and region tree requests of the cloud request class: thin
// entries over the family's rows, the row readers of the site and region
// lists, and the walk of the forests.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const VmsField kSiteFields[] = {
    VMS_FIELD(QZWVMSProject_s, siteId, VMS_FIELD_INT64),      VMS_FIELD(QZWVMSProject_s, siteLevel, VMS_FIELD_INT),
    VMS_FIELD(QZWVMSProject_s, hasChildren, VMS_FIELD_INT),   VMS_FIELD(QZWVMSProject_s, hasDevices, VMS_FIELD_INT),
    VMS_FIELD(QZWVMSProject_s, siteName, VMS_FIELD_TEXT),     VMS_FIELD(QZWVMSProject_s, roleType, VMS_FIELD_TEXT),
    VMS_FIELD(QZWVMSProject_s, timeZone, VMS_FIELD_TEXT),     VMS_FIELD(QZWVMSProject_s, siteDeviceNum, VMS_FIELD_INT),
};
// Taken from the array itself, so a field added to the table is read without a change in
// ReadSites.
const size_t kSiteFieldCount = sizeof(kSiteFields) / sizeof(kSiteFields[0]);

// The root reply has no "parentId": its rows read one field fewer.
const VmsField kRegionFields[] = {
    VMS_FIELD(QZWVMSRegion_s, regionId, VMS_FIELD_INT),     VMS_FIELD(QZWVMSRegion_s, regionName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWVMSRegion_s, levelOrder, VMS_FIELD_INT),   VMS_FIELD(QZWVMSRegion_s, regionLevel, VMS_FIELD_INT),
    VMS_FIELD(QZWVMSRegion_s, projectId, VMS_FIELD_INT64),  VMS_FIELD(QZWVMSRegion_s, hasChildren, VMS_FIELD_INT),
    VMS_FIELD(QZWVMSRegion_s, parentId, VMS_FIELD_INT64),
};
// The root read passes this count less one, that is 6 of the 7 fields, which drops the last entry.
// "parentId" therefore has to stay last; a field added after it would be dropped in its place.
const size_t kRegionFieldCount = sizeof(kRegionFields) / sizeof(kRegionFields[0]);

// OnDeviceNumInRegionList passes the number of these fields as a literal 3, so a field added or
// removed here needs that number changed too.
const VmsField kRegionCountFields[] = {
    VMS_FIELD(QZWRegionDeviceNum_s, regionId, VMS_FIELD_INT),
    VMS_FIELD(QZWRegionDeviceNum_s, deviceNum, VMS_FIELD_INT),
    VMS_FIELD(QZWRegionDeviceNum_s, parentId, VMS_FIELD_INT),
};

// Both trees read their cameras through this table, the project forest and the site device tree
// alike.
const VmsField kIpcFields[] = {
    VMS_FIELD(QZWVMSForestIpc_s, id, VMS_FIELD_INT64),     VMS_FIELD(QZWVMSForestIpc_s, name, VMS_FIELD_TEXT),
    VMS_FIELD(QZWVMSForestIpc_s, pid, VMS_FIELD_INT64),    VMS_FIELD(QZWVMSForestIpc_s, channel, VMS_FIELD_INT),
    VMS_FIELD(QZWVMSForestIpc_s, status, VMS_FIELD_INT),
};
const VmsField kNvrFields[] = {
    VMS_FIELD(QZWVMSForestNvr_s, id, VMS_FIELD_INT64),
    VMS_FIELD(QZWVMSForestNvr_s, name, VMS_FIELD_TEXT),
};

// The site rows of a reply: stops at the first row with a value missing.
int ReadSites(QZWCOMMUNICATION* engine, int commId, VmsRequestId id, QZArrayList<QZWVMSProject_s>* list) {
  const char* comm = VmsRow(id).comm;
  // The number of "siteId" values sets the number of rows, and index i then picks the fields of
  // one row.
  int n = engine->GetGroupValueCount("siteId", kVmsResult, commId, comm);
  for (int i = 0; i < n; ++i) {
    QZWVMSProject_s site{};
    int r = VmsReadGroupRow(engine, commId, comm, kVmsResult, i, kSiteFields, kSiteFieldCount, &site);
    // Rows appended before the failing one stay in the list, so on an error the caller may hold a
    // partial list.
    if (r != 0) return r;
    if (list->AppendCopy(site) != 0) return -1;
  }
  return 0;
}

// Reads the first `fields` entries of kRegionFields for each row. Unlike ReadSites it goes on
// after a row that fails: that row is appended as far as it was filled, and the failure shows only
// in the returned code.
int ReadRegions(QZWCOMMUNICATION* engine, int commId, VmsRequestId id, size_t fields,
                QZArrayList<QZWVMSRegion_s>* list) {
  const char* comm = VmsRow(id).comm;
  int n = engine->GetGroupValueCount("regionId", kVmsResult, commId, comm);
  int r = 0;
  for (int i = 0; i < n; ++i) {
    QZWVMSRegion_s region{};
    // The codes are joined by OR, so one failed row makes the result nonzero even when later rows
    // succeed: 0, -1, 0 gives -1. With several different codes the result is a mix of bits, so
    // callers should test it only against 0.
    r |= VmsReadGroupRow(engine, commId, comm, kVmsResult, i, kRegionFields, fields, &region);
    if (list->AppendCopy(region) != 0) return -1;
  }
  return r;
}

// The cameras of one node: stored under its id when there is at least
// one, unless the id has cameras already.
void ParseForestIpcs(const cJSON* array, int64_t nodeId, std::map<int64_t, std::vector<QZWVMSForestIpc_s>>* cameras) {
  // A null map means the caller does not want the cameras; the nodes are still walked.
  if (!cJSON_IsArray(array) || cameras == nullptr) return;
  std::vector<QZWVMSForestIpc_s> found;
  for (const cJSON* item = array->child; item != nullptr; item = item->next) {
    QZWVMSForestIpc_s ipc{};
    VmsReadJsonFields(item, kIpcFields, sizeof(kIpcFields) / sizeof(kIpcFields[0]), &ipc);
    found.push_back(ipc);
  }
  if (!found.empty()) cameras->emplace(nodeId, found);
}

// The recorders of all nodes go into one flat vector in walk order. Nothing is cleared here,
// because each node that is walked adds to what earlier nodes left.
void ParseForestNvrs(const cJSON* array, std::vector<QZWVMSForestNvr_s>* recorders) {
  if (!cJSON_IsArray(array) || recorders == nullptr) return;
  for (const cJSON* item = array->child; item != nullptr; item = item->next) {
    QZWVMSForestNvr_s nvr{};
    VmsReadJsonFields(item, kNvrFields, sizeof(kNvrFields) / sizeof(kNvrFields[0]), &nvr);
    recorders->push_back(nvr);
  }
}

// The outputs and options of one walk, handed unchanged through every level of the recursion. The
// pointers belong to the caller; nodes must be set, while cameras and recorders may be null.
struct TreeWalk {
  QZArrayList<QZWVMSProjectForest_s>* nodes;
  std::map<int64_t, std::vector<QZWVMSForestIpc_s>>* cameras;
  std::vector<QZWVMSForestNvr_s>* recorders;  // null for the site device tree
  bool withDeviceCount;
};

// False when a node could not be kept (the walk stops there).
bool WalkNodes(const TreeWalk& walk, const cJSON* array, int64_t parentId, int depth) {
  // The top level has depth 0, so nodes at depths 0 to QZW_VMS_TREE_DEPTH_MAX - 1 are kept. Deeper
  // ones are left out without an error, which bounds the recursion however deeply the reply is
  // nested.
  if (!cJSON_IsArray(array) || depth >= QZW_VMS_TREE_DEPTH_MAX) return true;
  // Each node is appended before its "subs" are walked, so a parent comes before its descendants
  // in the list. A node A with children B and C, where B has a child D, gives A, B, D, C.
  for (const cJSON* item = array->child; item != nullptr; item = item->next) {
    QZWVMSProjectForest_s node{};
    // Top nodes are walked with parent 0. A node without an "id" gets -1, and its children then
    // store 0 here rather than -1.
    node.parentId = parentId < 1 ? 0 : parentId;
    node.lvl = VmsJsonInt(item, "lvl", -1);
    node.devNum = walk.withDeviceCount ? VmsJsonInt(item, "devNum", 0) : 0;
    node.id = VmsJsonInt64(item, "id", -1);
    VmsCopyJsonText(node.name, sizeof(node.name), item, "name");
    VmsCopyJsonText(node.role, sizeof(node.role), item, "role");
    if (walk.nodes->AppendCopy(node) != 0) return false;
    // The cameras are keyed by the id just read, which lets a caller match them to the node
    // through node.id.
    ParseForestIpcs(cJSON_GetObjectItemCaseSensitive(item, "ipcs"), node.id, walk.cameras);
    if (walk.recorders != nullptr) ParseForestNvrs(cJSON_GetObjectItemCaseSensitive(item, "nvrs"), walk.recorders);
    if (!WalkNodes(walk, cJSON_GetObjectItemCaseSensitive(item, "subs"), node.id, depth + 1)) return false;
  }
  return true;
}

// Reads "result" and walks its "subs": the read's code, -1 for a JSON null
// result when nullFails.
int ReadTree(QZWCOMMUNICATION* engine, int commId, VmsRequestId id, const TreeWalk& walk, bool nullFails) {
  std::string text;
  int read = engine->GetValueString(&text, kVmsResult, commId, VmsRow(id).comm);
  if (read != 0) return read;
  cJSON* root = cJSON_Parse(text.c_str());
  // Only a literal JSON null counts as a null result. For a text that does not parse, root is a
  // null pointer and cJSON_IsNull is false, so the result is 0 with no nodes added, whatever
  // nullFails says.
  int r = nullFails && cJSON_IsNull(root) ? -1 : 0;
  if (r == 0 && root != nullptr && !WalkNodes(walk, cJSON_GetObjectItemCaseSensitive(root, "subs"), 0, 0)) r = -1;
  cJSON_Delete(root);
  return r;
}

}  // namespace

int QZWCOMMHLCLOUD::GetRootProjects(const char* organization, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_ROOT_PROJECTS, VmsArgsOf(organization), outQueue);
}

int QZWCOMMHLCLOUD::GetChildrenProjects(const char* organization, int64_t siteId, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.values[0] = {"siteId", VMS_VALUE_INT64, nullptr, siteId};
  int r = VmsSend(pComm, VMS_REQ_CHILDREN_PROJECTS, args, outQueue);
  // The code -7, which DeviceNumInRegionList also returns for arguments it refuses, goes back to
  // the caller without a log line; other negative codes are logged.
  if (r < 0 && r != -7) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to set id for site %lld under organization %s , call method get-children failed ********\n",
           (long long)siteId, organization != nullptr ? organization : "");
  }
  return r;
}

int QZWCOMMHLCLOUD::GetProjectForest(const char* organization, const char* role, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  // A null role becomes an empty text, so the argument is present either way. The three switches
  // below are texts as well, not JSON booleans.
  args.values[0] = {"role", VMS_VALUE_TEXT, role != nullptr ? role : "", 0};
  args.values[1] = {"isAdminModel", VMS_VALUE_TEXT, "false", 0};
  args.values[2] = {"showVideoPoint", VMS_VALUE_TEXT, "true", 0};
  args.values[3] = {"showNvr", VMS_VALUE_TEXT, "true", 0};
  return VmsSend(pComm, VMS_REQ_PROJECT_FOREST, args, outQueue);
}

int QZWCOMMHLCLOUD::GetSiteDeviceTree(const char* organization, const char* search, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  // Without a search text the slot stays as VmsArgsOf left it, unlike the role of
  // GetProjectForest, which is filled in even when empty.
  if (search != nullptr && search[0] != '\0') args.values[0] = {"searchValue", VMS_VALUE_TEXT, search, 0};
  return VmsSend(pComm, VMS_REQ_SITE_DEVICE_TREE, args, outQueue);
}

int QZWCOMMHLCLOUD::GetRootRegions(const char* organization, int projectId, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = projectId;
  return VmsSend(pComm, VMS_REQ_ROOT_REGIONS, args, outQueue);
}

int QZWCOMMHLCLOUD::GetChildrenRegions(const char* organization, int projectId, int regionId,
                                       RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  // The order of the numbers matters: the project goes first, as in GetRootRegions, and the region
  // second.
  args.numbers[0] = projectId;
  args.numbers[1] = regionId;
  return VmsSend(pComm, VMS_REQ_CHILDREN_REGIONS, args, outQueue);
}

int QZWCOMMHLCLOUD::DeviceNumInRegionList(const char* organization, const int32_t* regionIds, int count,
                                          RecordQueue* outQueue) {
  // Checked before the vector is built, since a negative count or a null array would make its
  // range invalid. A count of 0 is accepted even with a null array and gives an empty list.
  if (count < 0 || count > QZW_VMS_REGION_IDS_MAX || (count > 0 && regionIds == nullptr)) return -7;
  // The ids are widened to 64 bits because the list argument takes its numbers that way;
  // VMS_VALUE_INT still marks them as ints. The vector must outlive the VmsSend call, as args.list
  // only points into it.
  std::vector<int64_t> ids(regionIds, regionIds + count);
  VmsArgs args = VmsArgsOf(organization);
  args.list = {"ids", ids.data(), count, VMS_VALUE_INT};
  return VmsSend(pComm, VMS_REQ_DEVICE_NUM_IN_REGIONS, args, outQueue);
}

int QZWCOMMHLCLOUD::OnGetRootProjects(int commId, QZArrayList<QZWVMSProject_s>* list, const char* organization) {
  if (pComm == nullptr || list == nullptr) return -1;
  int r = ReadSites(pComm, commId, VMS_REQ_ROOT_PROJECTS, list);
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get root project list for organization %s ********\n",
           organization != nullptr ? organization : "");
  }
  return r;
}

// The organization and parentSiteId serve only the log line; the rows are not checked against
// them.
int QZWCOMMHLCLOUD::OnGetChildrenProjects(int commId, QZArrayList<QZWVMSProject_s>* list, const char* organization,
                                          int64_t parentSiteId) {
  if (pComm == nullptr || list == nullptr) return -1;
  int r = ReadSites(pComm, commId, VMS_REQ_CHILDREN_PROJECTS, list);
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to get sub site list for site %lld under organization %s ********\n",
           (long long)parentSiteId, organization != nullptr ? organization : "");
  }
  return r;
}

int QZWCOMMHLCLOUD::OnGetRootRegions(int commId, QZArrayList<QZWVMSRegion_s>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  // One field fewer leaves parentId at the 0 that ReadRegions gives each new record.
  return ReadRegions(pComm, commId, VMS_REQ_ROOT_REGIONS, kRegionFieldCount - 1, list);
}

int QZWCOMMHLCLOUD::OnGetChildrenRegions(int commId, QZArrayList<QZWVMSRegion_s>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  return ReadRegions(pComm, commId, VMS_REQ_CHILDREN_REGIONS, kRegionFieldCount, list);
}

int QZWCOMMHLCLOUD::OnDeviceNumInRegionList(int commId, QZArrayList<QZWRegionDeviceNum_s>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_DEVICE_NUM_IN_REGIONS).comm;
  int n = pComm->GetGroupValueCount("regionId", kVmsResult, commId, comm);
  int r = 0;
  for (int i = 0; i < n; ++i) {
    QZWRegionDeviceNum_s count{};
    // As in ReadRegions, a row that fails is still appended and the loop goes on, so a nonzero
    // result can come with a full-length list.
    r |= VmsReadGroupRow(pComm, commId, comm, kVmsResult, i, kRegionCountFields, 3, &count);
    if (list->AppendCopy(count) != 0) return -1;
  }
  return r;
}

int QZWCOMMHLCLOUD::OnGetProjectForest(int commId, QZArrayList<QZWVMSProjectForest_s>* nodes,
                                       std::map<int64_t, std::vector<QZWVMSForestIpc_s>>* cameras,
                                       std::vector<QZWVMSForestNvr_s>* recorders) {
  if (pComm == nullptr || nodes == nullptr) return -1;
  // The forest is walked without device counts, so devNum is 0 in each node, and a JSON null
  // result passes as an empty forest.
  return ReadTree(pComm, commId, VMS_REQ_PROJECT_FOREST, TreeWalk{nodes, cameras, recorders, false}, false);
}

int QZWCOMMHLCLOUD::OnGetSiteDeviceTree(int commId, QZArrayList<QZWVMSProjectForest_s>* nodes,
                                        std::map<int64_t, std::vector<QZWVMSForestIpc_s>>* cameras) {
  if (pComm == nullptr || nodes == nullptr) return -1;
  // Here recorders is null, so "nvrs" is not looked up, while "devNum" is read. A JSON null result
  // gives -1, unlike in OnGetProjectForest.
  return ReadTree(pComm, commId, VMS_REQ_SITE_DEVICE_TREE, TreeWalk{nodes, cameras, nullptr, true}, true);
}
