// The device-group tasks (see the header).
#include "engine/tasks/cloud_devices/ipc_group_tasks.h"

#include <string.h>

#include <memory>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A null context gives a null here and in ListsOf, so the helpers themselves can be called before
// the context is checked.
QZWCOMMHL* DmOf(IPCAPPCONTEXT* context) { return context != nullptr ? context->CommObjects().dm : nullptr; }

IPCDeviceListContext* ListsOf(IPCAPPCONTEXT* context) {
  return context != nullptr ? context->GetDeviceListContext() : nullptr;
}

// Holds the group lock of the lists for a scope; held() is false when there
// are no lists or the lock could not be taken.
class GroupLock {
 public:
  // LockGroups answers 0 on success. With null lists or a refused lock, locked_ stays false, so
  // Root() and Group() give null and callers need only their null check on the node.
  explicit GroupLock(IPCDeviceListContext* lists) : lists_(lists) {
    locked_ = lists_ != nullptr && lists_->LockGroups() == 0;
  }
  // Unlocks only what the constructor locked; a failed LockGroups must not be paired with an
  // unlock.
  ~GroupLock() {
    if (locked_) lists_->UnlockGroups();
  }
  // A copy would unlock the same lock a second time when it goes out of scope.
  GroupLock(const GroupLock&) = delete;
  GroupLock& operator=(const GroupLock&) = delete;
  bool held() const { return locked_; }
  // Nodes reached through Root() or Group() may be used only while this object lives; code that
  // needs a text after the scope copies it out first.
  IPCGroupTreeNode* Root() const { return locked_ ? *lists_->GetGroupTreeRoot(0) : nullptr; }
  IPCGroupTreeNode* Group(const char* id) const {
    IPCGroupTreeNode* root = Root();
    return root != nullptr ? root->FindGroup(id, false) : nullptr;
  }

 private:
  IPCDeviceListContext* lists_;
  bool locked_ = false;
};

}  // namespace

// The text is read from its end: the last character is channel 0. For "0110" n is 4, so k = 1
// reads index 2 and gives 1, k = 3 reads index 0 and gives 0, and k = 4 is past the text and gives
// 0. A null text, a negative k or any character other than '1' also gives 0. The length scan stops
// at IPC_GROUP_BITMAP_BYTES when no terminator comes earlier.
int32_t IPCGroupBitAt(const char* bitmap, int32_t k) {
  if (bitmap == nullptr || k < 0) return 0;
  int32_t n = (int32_t)strnlen(bitmap, IPC_GROUP_BITMAP_BYTES);
  return k < n && bitmap[n - 1 - k] == '1' ? 1 : 0;
}

// ---- IPCAPPUPDATEGROUPINFOTASK ----

IPCAPPUPDATEGROUPINFOTASK::IPCAPPUPDATEGROUPINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     const char* groupId)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1) {
  // The chosen group is loaded before the others and is the one whose alarm settings are fetched;
  // a null id means the default group.
  UtilCopyText(acChosen, sizeof(acChosen), groupId != nullptr ? groupId : IPC_DEFAULT_GROUP_ID);
  // The load runs a sub-task per group: more than one command's time.
  SetTimeout(kLifetimeSeconds);
}

// Step 10 fetches the group list, 11 loads the chosen group, 12 repeats for each other group, 13
// loads the chosen group's alarm settings, and -1 ends the task. Send issues a step's request and
// OnResponse picks the next step.
int32_t IPCAPPUPDATEGROUPINFOTASK::OnStart() { return SetStep(10); }

// Starts the load of one group as a sub-task. It returns kNoRequest because this task sends
// nothing to the cloud itself here; the walk goes on when the sub-task's result arrives. If the
// sub-task cannot be started, its code is kept and the walk ends.
int32_t IPCAPPUPDATEGROUPINFOTASK::SendGroupLoad(const char* groupId) {
  uint32_t id = 0;
  int32_t r = pContext->CloudReqGetDeviceListInGroup(&id, groupId);
  if (r != IPC_OK) {
    iErrorCode = r;
    SetStep(-1);
  } else {
    iLoginRequestId = (int32_t)id;  // the machine waits for the sub-task's result
  }
  return kNoRequest;
}

int32_t IPCAPPUPDATEGROUPINFOTASK::Send(int32_t step) {
  IPCDeviceListContext* lists = ListsOf(pContext);
  switch (step) {
    case 10:
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### update group info start\n");
      return IPCCloudCalls::RequestGroupList(DmOf(pContext), CommAnswerQueue());
    case 11: {
      {
        GroupLock hold(lists);
        IPCGroupTreeNode* root = hold.Root();
        // Raises flag on every group before the first load. IPCAPPGETDEVICELISTINGROUPTASK::OnStop
        // lowers it for its own group, so a raised flag marks a group whose load has not ended.
        for (int32_t i = 0; root != nullptr && i < root->ChildCount(); ++i) {
          IPCGroupInfo* g = root->ChildAt(i)->GetGroupInfo();
          if (g != nullptr) g->flag = 1;
        }
      }
      return SendGroupLoad(acChosen);
    }
    case 12: {
      // The id is copied out so that the lock is released before the sub-task is started.
      char id[IPC_GROUP_ID_SIZE] = {};
      {
        GroupLock hold(lists);
        IPCGroupTreeNode* root = hold.Root();
        // iGroupIndex was chosen under an earlier hold of the lock, so the child may be gone by
        // now; id then stays empty and the walk skips to step 13.
        IPCGroupTreeNode* child = root != nullptr ? root->ChildAt(iGroupIndex) : nullptr;
        if (child != nullptr) UtilCopyText(id, sizeof(id), child->GroupId());
      }
      if (id[0] == '\0') {  // the tree changed under the walk
        SetStep(13);
        return kNoRequest;
      }
      return SendGroupLoad(id);
    }
    case 13: {
      // Mode 1 is asked for when the chosen group is not found in the tree; otherwise its current
      // mode replaces it below.
      int32_t type = 1;
      {
        GroupLock hold(lists);
        IPCGroupTreeNode* root = hold.Root();
        for (int32_t i = 0; root != nullptr && i < root->ChildCount(); ++i) {
          IPCGroupInfo* g = root->ChildAt(i)->GetGroupInfo();
          if (g == nullptr) continue;
          // extra[0] marks loaded settings of mode 1, extra[1] those of any other mode. Both are
          // cleared before the request, and the alarm-settings task sets one again only after it
          // succeeds.
          g->extra[0] = 0;
          g->extra[1] = 0;
          if (strcmp(g->id, acChosen) == 0) type = g->mode;
        }
      }
      uint32_t id = 0;
      int32_t r = pContext->CloudReqGetDeviceAlarmConfigByPage(&id, acChosen, type, 1);
      if (r != IPC_OK) {
        iErrorCode = r;
        SetStep(-1);
      } else {
        iLoginRequestId = (int32_t)id;
      }
      return kNoRequest;
    }
    default:
      iErrorCode = IPC_ERR;
      SetStep(-1);
      return kNoRequest;
  }
}

int32_t IPCAPPUPDATEGROUPINFOTASK::OnResponse(int32_t step) {
  if (iErrorCode != 0) {
    // Step 11 raised the flag on all groups, and after this failure the walk over the others does
    // not run, so the flags are lowered here.
    if (step == 11) {
      GroupLock hold(ListsOf(pContext));
      IPCGroupTreeNode* root = hold.Root();
      for (int32_t i = 0; root != nullptr && i < root->ChildCount(); ++i) {
        IPCGroupInfo* g = root->ChildAt(i)->GetGroupInfo();
        if (g != nullptr) g->flag = 0;
      }
    }
    return SetStep(-1);
  }
  switch (step) {
    case 10: {
      QZWCOMMHL* dm = DmOf(pContext);
      FetchPeerIp(dm, iCommRequestId);
      int32_t n = IPCCloudCalls::CountGroups(dm, iCommRequestId);
      // The answer is read into a local list first, so the lock covers only the rebuilding of the
      // tree. An entry that cannot be read is left out.
      std::vector<IPCGroupListItem> items;
      for (int32_t i = 0; i < n; ++i) {
        IPCGroupListItem item;
        memset(&item, 0, sizeof(item));
        if (IPCCloudCalls::ReadGroup(dm, iCommRequestId, i, &item) == 0) items.push_back(item);
      }
      GroupLock hold(ListsOf(pContext));
      IPCGroupTreeNode* root = hold.Root();
      if (root == nullptr) {
        iErrorCode = IPC_ERR;
        return SetStep(-1);
      }
      // The old groups are dropped only once the new list has been read, so a failed list request
      // leaves the tree as it was. The new groups start without devices; steps 11 and 12 fill
      // them.
      root->ClearChildren();
      for (const IPCGroupListItem& item : items) {
        IPCGroupInfo* info = new IPCGroupInfo;
        info->Clear();
        info->FromCloudGroup(item.id, item.name, item.activeMode);
        IPCGroupTreeNode* node = IPCGroupTreeNode::InitGroupNode(info);
        // The root owns the node only when AppendChild returns 0; otherwise it is still ours to
        // delete.
        if (node != nullptr && root->AppendChild(node) != 0) delete node;
      }
      return SetStep(11);
    }
    case 11:
    case 12: {
      GroupLock hold(ListsOf(pContext));
      IPCGroupTreeNode* root = hold.Root();
      int32_t n = root != nullptr ? root->ChildCount() : 0;
      if (step == 11) {
        // With one group or none there is nothing left to load besides the chosen one.
        if (n <= 1) return SetStep(13);
        // Starts at the first group that is not the chosen one. With groups A, B, C and B chosen,
        // the walk starts at 0 (A), steps to 1, skips B to 2 (C), then reaches 3 and goes to step
        // 13.
        iGroupIndex = strcmp(root->ChildAt(0)->GroupId(), acChosen) == 0 ? 1 : 0;
        return SetStep(12);
      }
      ++iGroupIndex;
      // The chosen group was loaded first.
      if (iGroupIndex < n && strcmp(root->ChildAt(iGroupIndex)->GroupId(), acChosen) == 0) ++iGroupIndex;
      return SetStep(iGroupIndex >= n ? 13 : 12);
    }
    default:
      return SetStep(-1);
  }
}

// Saves the tree as it stands, with the lock held during the write so that it cannot change
// midway. A failed save is only logged and does not alter the task's result.
int32_t IPCAPPUPDATEGROUPINFOTASK::OnStop() {
  IPCDeviceListContext* lists = ListsOf(pContext);
  if (lists != nullptr && lists->GetDatabase() != nullptr) {
    GroupLock hold(lists);
    if (hold.Root() != nullptr && lists->GetDatabase()->SaveGroupTree(hold.Root(), 0, 1) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: group tree not saved\n");
    }
  }
  // Runs after the lock scope above has closed. The result is posted last, when the tree has been
  // saved and the preview order rebuilt.
  if (lists != nullptr) lists->RebuildCloudPreviewOrder();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### update group info end\n");
  return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr);
}

// ---- IPCAPPGETDEVICELISTINGROUPTASK ----

IPCAPPGETDEVICELISTINGROUPTASK::IPCAPPGETDEVICELISTINGROUPTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const char* groupId)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1) {
  UtilCopyText(acGroupId, sizeof(acGroupId), groupId != nullptr ? groupId : IPC_DEFAULT_GROUP_ID);
}

// Step 10 repeats once per page, starting from the first key; step 11 then asks for the authority
// update and the task ends.
int32_t IPCAPPGETDEVICELISTINGROUPTASK::OnStart() {
  UtilCopyText(acSeqId, sizeof(acSeqId), IPC_GROUP_FIRST_SEQ_ID);
  iIndex = 0;
  return SetStep(10);
}

int32_t IPCAPPGETDEVICELISTINGROUPTASK::Send(int32_t step) {
  if (step == 10) {
    return IPCCloudCalls::RequestDevicePage(DmOf(pContext), acGroupId, acSeqId, IPC_GROUP_PAGE_LIMIT,
                                            CommAnswerQueue());
  }
  // Ids are copied as strings because the nodes may change once the lock is released, and the
  // request is made without it.
  std::vector<std::string> ids;
  {
    GroupLock hold(ListsOf(pContext));
    IPCGroupTreeNode* group = hold.Group(acGroupId);
    for (int32_t i = 0; group != nullptr && i < group->ChildCount(); ++i) {
      const IPCGroupDeviceInfo* d = group->ChildAt(i)->GetDeviceInfo();
      // Takes only the nodes with channel -1, which OnResponse makes for items with an empty
      // bitmap, so a device listed by channels is not asked for here.
      if (d != nullptr && d->channel == -1 && ids.size() < IPC_LIST_DEVICE_LIMIT) ids.push_back(d->deviceId);
    }
  }
  if (ids.empty()) {
    SetStep(-1);
    return kNoRequest;
  }
  // These pointers refer into ids, so ids must stay unchanged until the call below returns.
  std::vector<const char*> texts;
  for (const std::string& s : ids) texts.push_back(s.c_str());
  uint32_t id = 0;
  // The authority update is a courtesy of the load: its outcome is not the load's.
  if (pContext->CloudReqUpdateAuthorityData(&id, texts.data(), (int32_t)texts.size()) == IPC_OK) {
    iLoginRequestId = (int32_t)id;
  } else {
    SetStep(-1);
  }
  return kNoRequest;
}

int32_t IPCAPPGETDEVICELISTINGROUPTASK::OnResponse(int32_t step) {
  if (step != 10) {
    // The answer to the authority update: its error is wiped so that the load still reports
    // success.
    iErrorCode = 0;
    iSubCode = 0;
    return SetStep(-1);
  }
  if (iErrorCode != 0) return SetStep(-1);
  std::unique_ptr<IPCGroupPageItem[]> items(new IPCGroupPageItem[IPC_GROUP_PAGE_LIMIT]);
  // Zeroed so that fields the reader leaves unfilled are empty texts.
  memset(items.get(), 0, sizeof(IPCGroupPageItem) * IPC_GROUP_PAGE_LIMIT);
  int32_t count = 0;
  char seq[IPC_GROUP_SEQ_ID_BYTES] = {};
  if (IPCCloudCalls::ReadGroupPage(DmOf(pContext), iCommRequestId, 0, items.get(), IPC_GROUP_PAGE_LIMIT, &count,
                                   seq) != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  {
    GroupLock hold(ListsOf(pContext));
    IPCGroupTreeNode* group = hold.Group(acGroupId);
    // Only the first page empties the group; later pages add to it. As a failed page returns
    // earlier, a failure on the first page keeps the old devices.
    if (group != nullptr && iIndex == 0) group->ClearChildren();
    for (int32_t i = 0; group != nullptr && i < count; ++i) {
      const IPCGroupPageItem& item = items[i];
      int32_t bits = (int32_t)strnlen(item.channelBitmap, sizeof(item.channelBitmap));
      // An item without a bitmap becomes one node for the device itself, channel -1. Otherwise
      // each '1' makes a node: "101" gives channels 0 and 2, and a text of only '0' gives none.
      if (bits == 0) {
        group->AppendDeviceNode(item.deviceId, -1, nullptr);
        continue;
      }
      for (int32_t k = 0; k < bits; ++k) {
        if (IPCGroupBitAt(item.channelBitmap, k) != 0) group->AppendDeviceNode(item.deviceId, k, nullptr);
      }
    }
  }
  // Counts whole pages asked for, not items received, so the test below ends the loop after
  // IPC_GROUP_PAGE_MAX pages at the latest.
  iIndex += IPC_GROUP_PAGE_LIMIT;
  // A full page asks for the next one, unless the cloud gave no new key.
  bool more = count >= IPC_GROUP_PAGE_LIMIT && strcmp(seq, acSeqId) != 0 &&
              iIndex < IPC_GROUP_PAGE_LIMIT * IPC_GROUP_PAGE_MAX;
  // Must come after the comparison above, which needs the key of the page just read.
  UtilCopyText(acSeqId, sizeof(acSeqId), seq);
  return SetStep(more ? 10 : 11);
}

int32_t IPCAPPGETDEVICELISTINGROUPTASK::OnStop() {
  {
    GroupLock hold(ListsOf(pContext));
    IPCGroupTreeNode* group = hold.Group(acGroupId);
    IPCGroupInfo* g = group != nullptr ? group->GetGroupInfo() : nullptr;
    if (g != nullptr) {
      // distinctDevices bounds the paging of the alarm-settings task, so after a failed load the
      // counts are zeroed rather than left describing a partly filled group.
      if (iErrorCode != 0) {
        g->distinctDevices = 0;
        g->deviceNodes = 0;
      }
      // Lowered on failure too, so that the group does not stay marked as loading.
      g->flag = 0;
    }
  }
  int32_t r = PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr);
  // Called after the result is posted and with the group lock released.
  if (pContext != nullptr) pContext->CheckGroupDevicesAndBroadcast(0);
  return r;
}

// ---- IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK ----

IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK::IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK(uint32_t* outRequestId,
                                                                                     IPCAPPCONTEXT* context,
                                                                                     const char* groupId,
                                                                                     int32_t modeId)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1), iModeId(modeId) {
  UtilCopyText(acGroupId, sizeof(acGroupId), groupId != nullptr ? groupId : IPC_DEFAULT_GROUP_ID);
}

int32_t IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK::OnStart() {
  iIndex = 0;
  UtilCopyText(acSeqId, sizeof(acSeqId), IPC_GROUP_FIRST_SEQ_ID);
  GroupLock hold(ListsOf(pContext));
  IPCGroupTreeNode* group = hold.Group(acGroupId);
  // The number of devices expected, used to stop the paging. For an unknown group it is 0, and the
  // task ends after one page.
  iTotal = group != nullptr && group->GetGroupInfo() != nullptr ? group->GetGroupInfo()->distinctDevices : 0;
  return 0;
}

int32_t IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK::Send(int32_t step) {
  (void)step;
  return IPCCloudCalls::RequestAlarmPage(DmOf(pContext), acGroupId, iModeId, acSeqId, IPC_GROUP_PAGE_LIMIT,
                                         CommAnswerQueue());
}

int32_t IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK::OnResponse(int32_t step) {
  (void)step;
  if (iErrorCode != 0) return SetStep(-1);
  std::unique_ptr<IPCGroupPageItem[]> items(new IPCGroupPageItem[IPC_GROUP_PAGE_LIMIT]);
  memset(items.get(), 0, sizeof(IPCGroupPageItem) * IPC_GROUP_PAGE_LIMIT);
  int32_t count = 0;
  char seq[IPC_GROUP_SEQ_ID_BYTES] = {};
  if (IPCCloudCalls::ReadGroupPage(DmOf(pContext), iCommRequestId, 1, items.get(), IPC_GROUP_PAGE_LIMIT, &count,
                                   seq) != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // Mode 1 takes the even words of a node, any other mode the odd ones.
  int32_t slot = iModeId == 1 ? 0 : 1;
  {
    GroupLock hold(ListsOf(pContext));
    IPCGroupTreeNode* group = hold.Group(acGroupId);
    for (int32_t i = 0; group != nullptr && i < count; ++i) {
      const IPCGroupPageItem& item = items[i];
      int32_t bits = (int32_t)strnlen(item.channelBitmap, sizeof(item.channelBitmap));
      for (int32_t k = 0; k < bits; ++k) {
        // Nodes are looked up and not created: a channel the group does not hold in the tree is
        // skipped.
        IPCGroupTreeNode* node = group->FindDeviceChild(item.deviceId, k);
        IPCGroupDeviceInfo* d = node != nullptr ? node->GetDeviceInfo() : nullptr;
        if (d == nullptr) continue;
        // The six words are three switch pairs, one word per mode. For mode 2 slot is 1, so the
        // values go to words 1, 3 and 5; mode 1 uses 0, 2 and 4. GroupValueSlot in the group
        // handler tasks relies on the same layout.
        d->groupValues[slot] = IPCGroupBitAt(item.alarmSwitch, k);
        d->groupValues[2 + slot] = IPCGroupBitAt(item.cameraAlarmSwitch, k);
        d->groupValues[4 + slot] = IPCGroupBitAt(item.videoBlockSwitch, k);
      }
    }
  }
  iIndex += IPC_GROUP_PAGE_LIMIT;
  // iIndex grows by a full page each time. If iTotal is two and a half pages, it is still below
  // after pages one and two and above after page three, so three pages are read. An empty page
  // ends the loop early.
  bool more = count > 0 && iIndex < iTotal && iIndex < IPC_GROUP_PAGE_LIMIT * IPC_GROUP_PAGE_MAX;
  UtilCopyText(acSeqId, sizeof(acSeqId), seq);
  return SetStep(more ? 0 : -1);
}

int32_t IPCAPPClOUDGETDEVICEALARMCONFIGBYPAGETASK::OnStop() {
  // Marks this mode's settings as loaded, and only on success, so that a failed or partial load is
  // not taken for a complete one.
  if (iErrorCode == 0) {
    GroupLock hold(ListsOf(pContext));
    IPCGroupTreeNode* group = hold.Group(acGroupId);
    IPCGroupInfo* g = group != nullptr ? group->GetGroupInfo() : nullptr;
    if (g != nullptr) g->extra[iModeId == 1 ? 0 : 1] = 1;
  }
  return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr);
}

// ---- IPCAppUpdateAuthorityDataTask ----

IPCAppUpdateAuthorityDataTask::IPCAppUpdateAuthorityDataTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             const char* const* deviceIds, int32_t count)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### update authority data start\n");
  // The ids are copied, so the caller's array is not needed after construction. A null id is kept
  // as an empty text, ids past IPC_LIST_DEVICE_LIMIT are dropped, and a null array gives an empty
  // list.
  for (int32_t i = 0; deviceIds != nullptr && i < count && i < IPC_LIST_DEVICE_LIMIT; ++i) {
    char id[IPC_GROUP_ID_SIZE] = {};
    if (deviceIds[i] != nullptr) UtilCopyText(id, sizeof(id), deviceIds[i]);
    ids.push_back(id);
  }
  // The default lifetime would end an update of more than a few batches
  // while its later batches still wait for their answers.
  SetTimeout(LifetimeFor((int32_t)ids.size()));
}

// Rounds up to whole batches and allows one command time for each plus one spare. One id more than
// a full batch makes two batches and so three command times; a count of 0 is treated as one batch
// and gives two.
int32_t IPCAppUpdateAuthorityDataTask::LifetimeFor(int32_t count) {
  int32_t batches = count > 0 ? (count + IPC_AUTHORITY_BATCH - 1) / IPC_AUTHORITY_BATCH : 1;
  return batches * kDefaultCommandTimeoutSeconds + kDefaultCommandTimeoutSeconds;
}

int32_t IPCAppUpdateAuthorityDataTask::Send(int32_t step) {
  (void)step;
  // Reached with an empty list: the task ends without having sent anything.
  if (next >= ids.size()) {
    SetStep(-1);
    return kNoRequest;
  }
  std::vector<const char*> batch;
  for (size_t i = next; i < ids.size() && batch.size() < IPC_AUTHORITY_BATCH; ++i) batch.push_back(ids[i].c_str());
  // Advanced before the answer is known, so a batch that fails is not sent again and the next call
  // goes on behind it.
  next += batch.size();
  return IPCCloudCalls::RequestUpdateAuthority(DmOf(pContext), batch.data(), (int32_t)batch.size(),
                                               CommAnswerQueue());
}

int32_t IPCAppUpdateAuthorityDataTask::OnResponse(int32_t step) {
  (void)step;
  // A failed batch does not stop the update. Only the first error and its sub-code are kept, and
  // the remaining batches are still sent.
  if (iErrorCode != 0 && iFirstError == 0) {
    iFirstError = iErrorCode;
    iFirstSubCode = iSubCode;
  }
  return SetStep(next >= ids.size() ? -1 : 0);
}

int32_t IPCAppUpdateAuthorityDataTask::OnStop() {
  // A failed send ended the walk with its own code; else the first failed
  // batch's code stands for the whole update.
  if (iFirstError != 0) {
    // iErrorCode may by now describe a later batch, so the first failure is put back before the
    // result is posted.
    iErrorCode = iFirstError;
    iSubCode = iFirstSubCode;
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### update authority data end\n");
  return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr);
}
