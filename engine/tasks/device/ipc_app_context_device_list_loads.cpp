// The device-list loads of the app context: the local lists merged with the
// LAN table, the VMS list's connects and the cloud account's list. They run
// on the handler thread and wait there for the executor tasks they post; a
// wait is entered only for a task that was posted, and every wait is
// bounded on the monotonic clock, so a lost result cannot hold the thread.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_thread.h"

namespace {

constexpr int32_t kLoadsTextListDone = 138;
constexpr int32_t kLoadsTextListFailed = 139;
constexpr int32_t kLoadsTextListTimeout = 140;
constexpr int32_t kLoadsTextGroupsDone = 143;
constexpr int32_t kLoadsTextGroupsFailed = 144;
constexpr int32_t kLoadsTextGroupsTimeout = 145;
constexpr char kLoadsEvent[] = "Kernel.DeviceList";
constexpr int32_t kLoadsCountBytes = 16;

// The wait slots of the cloud load: the group load and the list fetch (the
// other two are kept free, as the posted tasks number them).
constexpr int32_t kLoadsSlotGroups = 0;
constexpr int32_t kLoadsSlotList = 1;
constexpr int32_t kLoadsSlots = 4;

// What one awaited executor task gave: its code and sub-code, and the text
// of its result (empty when none came).
struct LoadTaskOutcome {
  bool ran = false;  // a result message came
  int32_t code = IPC_OK;
  int32_t sub = 0;
  char text[QZMESSAGE::kTextBytes] = {};
};

int32_t LoadSubCodeOf(const QZMESSAGE& m) { return (int32_t)(uint32_t)((uint64_t)m.llParam & 0xffffffffu); }

// The code and text of a result message taken off internal-appout.
void ReadLoadOutcome(IPCAPPCONTEXT* context, const QZMESSAGE& m, LoadTaskOutcome* out) {
  out->ran = true;
  out->code = m.iParam0;
  out->sub = LoadSubCodeOf(m);
  out->text[0] = '\0';
  if (m.iParam1 >= 0) context->FetchErrorMessage(out->text, nullptr, nullptr, m.iParam1);
}

bool IsLocalLoadListType(int32_t listType) { return listType >= IPC_LIST_LOCAL && listType <= IPC_LIST_TRANSIENT_B; }

int32_t LoadStatError(int32_t result, int32_t subCode) { return result == IPC_ERR_SERVER ? subCode : result; }

// The number of devices of the cloud list, as the statistics text.
void CloudCountText(IPCDeviceListContext* lists, char* out, size_t size) {
  int32_t n = 0;
  if (lists != nullptr && lists->Lock() == 0) {
    n = lists->CountDevicesInList(IPC_LIST_CLOUD);
    lists->Unlock();
  }
  snprintf(out, size, "%d", n);
}

}  // namespace

namespace {

// Posts one executor task through post (which writes its id) and waits for
// its result on internal-appout. A refused post is the outcome itself: no
// task runs, so nothing is waited for.
template <typename Post>
LoadTaskOutcome PostLoadTaskAndAwait(IPCAPPCONTEXT* context, NotifyEvent* bell, int32_t limitMs, const char* what, Post post) {
  LoadTaskOutcome out;
  uint32_t id = 0;
  int32_t posted = post(&id);
  if (posted != IPC_OK || id == 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: %s not posted: %d\n", what, posted);
    out.code = posted != IPC_OK ? IPCUtils::MapPostResult(posted) : IPC_ERR;
    return out;
  }
  QZMESSAGE m;
  int32_t r = IPCUtils::WaitForResultOn(id, limitMs, &m, context->GetAppOutQueue(1), bell);
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: %s gave no result: %d\n", what, r);
    out.code = r;
    return out;
  }
  ReadLoadOutcome(context, m, &out);
  return out;
}

bool AnyLoadResultAwaited(const uint32_t* slots) {
  for (int32_t i = 0; i < kLoadsSlots; ++i) {
    if (slots[i] != 0) return true;
  }
  return false;
}

// One look for the results still awaited; when some are missing, a pause
// of at most 1 ms that a result sent meanwhile ends (the look and the
// pause are under the bell's lock, which the queue's send takes to ring).
// The look that takes the last result ends the rounds at once: the look
// itself still says "some were awaited", and a pause after it would only
// hold up the load's next step.
int32_t AwaitLoadResults(NotifyEvent* bell, uint32_t* slots, QZMESSAGE* messages, RecordQueue* queue) {
  if (NotifyEventLock(bell) != 0) {
    int32_t r = IPCUtils::WaitForResults(slots, kLoadsSlots, messages, queue, 0);
    if (r == IPC_ERR_TIMEOUT && !AnyLoadResultAwaited(slots)) return IPC_OK;
    if (r == IPC_ERR_TIMEOUT) SleepMs(1);
    return r;
  }
  int32_t r = IPCUtils::WaitForResults(slots, kLoadsSlots, messages, queue, 0);
  if (r == IPC_ERR_TIMEOUT && !AnyLoadResultAwaited(slots)) r = IPC_OK;
  if (r == IPC_ERR_TIMEOUT) NotifyEventTimedWait(1, bell);
  NotifyEventUnlock(bell);
  return r;
}

}  // namespace

int32_t IPCAPPCONTEXT::LoadLocalDeviceList(int32_t* subCode, char* text, int32_t listType, int32_t force) {
  int32_t ignored = 0;
  int32_t* sub = subCode != nullptr ? subCode : &ignored;
  *sub = 0;
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr || !IsLocalLoadListType(listType)) {
    SetResultMessage(text, IPC_ERR_ARGUMENT, 0, kLoadsTextListDone, kLoadsTextListFailed, kLoadsTextListTimeout, 0);
    return IPC_ERR_ARGUMENT;
  }
  int32_t r = IPC_OK;
  if (force != 0 || listType == IPC_LIST_DIRECT || lists->IsListLoaded(listType) == 0) {
    lists->SetListLoaded(1, listType);
    int32_t held = 0;
    if (lists->Lock() == 0) {
      held = lists->CountDevicesInList(listType);
      lists->Unlock();
    } else {
      r = IPC_ERR;
    }
    if (held > 0) {
      // Every device of the list is offline and not reachable on the LAN
      // until the LAN table shows it; the LAN-table lock comes first.
      if (lists->LockLanTable() != 0) {
        r = IPC_ERR;
      } else {
        if (lists->Lock() == 0) {
          IPCDEVICELIST* all = lists->GetDeviceList();
          for (int32_t i = 0; i < all->Count(); i++) {
            IPCDEVICE* d = all->Get(i);
            if (d->IsInList(listType) == 0) continue;
            d->SetListOnline(0, listType);
            d->SetLocallyReachable(0);
          }
          const IPCLanDeviceEntry* lan = lists->GetLanDeviceTable();
          for (int32_t i = 0; lan != nullptr && i < IPC_LAN_TABLE_ENTRIES; i++) {
            const IPCLanDeviceEntry& e = lan[i];
            if (e.listState == -1 || e.deviceId == -1) break;
            IPCDeviceId key{e.deviceId, listType, -1};
            IPCDEVICE* d = lists->FindDevice(nullptr, &key, 0);
            if (d == nullptr) continue;
            if (strncmp(d->GetIP(), e.ip, sizeof(e.ip)) != 0 || d->GetHttpPort() != e.httpPort) {
              char ip[sizeof(e.ip)];
              UtilCopyText(ip, sizeof(ip), e.ip);
              d->SetIP(ip);
              d->SetHttpPort(e.httpPort);
              d->SetHttpsSupport(e.httpsSupport);
              lists->RebindDevice(d);
            }
            d->SetListOnline(1, listType);
            d->SetLocallyReachable(1);
          }
          lists->Unlock();
        } else {
          r = IPC_ERR;
        }
        lists->UnlockLanTable();
      }
      lists->RebuildLocalPreviewOrder();
    }
    // The update connects the list's devices; how each connect went is
    // not the load's result, but an update that never ran is.
    LoadTaskOutcome update = PostLoadTaskAndAwait(this, &appResultBell, kListLoadTaskWaitMs, "device list update",
                                      [&](uint32_t* id) { return DevReqUpdateDeviceList(id, listType, 0); });
    if (r == IPC_OK && !update.ran) r = update.code;
  }
  // Always: the local tree from dev.db, without the nodes of devices the
  // list no longer holds (written back when some went).
  if (lists->Lock() != 0) {
    r = r == IPC_OK ? IPC_ERR : r;
  } else {
    if (lists->LockGroups() == 0) {
      IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(1);
      root->ClearChildren();
      if (lists->LoadGroupTree(root, 1, 0) != 0 && r == IPC_OK) r = IPC_ERR;
      if (lists->AddDevicesFromGroupNode(root, 1) != 0) {
        IPCSqlite* db = lists->GetDatabase();
        if (db != nullptr && db->SaveGroupTree(root, IPC_LIST_LOCAL, 0) != 0) {
          QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: local group tree not written to db\n");
          if (r == IPC_OK) r = IPC_ERR;
        }
      }
      lists->UnlockGroups();
    } else if (r == IPC_OK) {
      r = IPC_ERR;
    }
    lists->Unlock();
  }
  SetResultMessage(text, r, *sub, kLoadsTextListDone, kLoadsTextListFailed, kLoadsTextListTimeout, 0);
  return r;
}

int32_t IPCAPPCONTEXT::LoadVMSDeviceList(int32_t* subCode, char* text) {
  int32_t ignored = 0;
  int32_t* sub = subCode != nullptr ? subCode : &ignored;
  *sub = 0;
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr) {
    SetResultMessage(text, IPC_ERR, 0, kLoadsTextListDone, kLoadsTextListFailed, kLoadsTextListTimeout, 0);
    return IPC_ERR;
  }
  int32_t eventId = BeginTrackEvent(kLoadsEvent, nullptr);
  lists->RebuildLocalPreviewOrder();
  LoadTaskOutcome update = PostLoadTaskAndAwait(this, &appResultBell, kListLoadTaskWaitMs, "device list update",
                                    [&](uint32_t* id) { return DevReqUpdateDeviceList(id, IPC_LIST_LOCAL, eventId); });
  // Only an update that never ran fails the load (its own result text is
  // the connect count, whatever it was).
  int32_t r = update.ran ? IPC_OK : update.code;
  lists->RebuildDefaultGroup();
  char count[kLoadsCountBytes] = {};
  CloudCountText(lists, count, sizeof(count));
  QZDataOptionMap options;
  options["bAfterLogin"] = "true";
  options["deviceNum"] = count;
  options["connectCount"] = update.text[0] != '\0' ? update.text : "0";
  EndTrackEvent(eventId, r, &options);
  SetResultMessage(text, r, *sub, kLoadsTextListDone, kLoadsTextListFailed, kLoadsTextListTimeout, 0);
  return r;
}

int32_t IPCAPPCONTEXT::LoadCloudDeviceList(int32_t* subCode, char* text, int32_t reloadGroups, const char* groupId) {
  int32_t ignored = 0;
  int32_t* sub = subCode != nullptr ? subCode : &ignored;
  *sub = 0;
  IPCDeviceListContext* lists = GetDeviceListContext();
  int32_t eventId = BeginTrackEvent(kLoadsEvent, nullptr);

  uint32_t slots[kLoadsSlots] = {};
  QZMESSAGE messages[kLoadsSlots];
  for (QZMESSAGE& m : messages) QZMessageClear(&m);
  LoadTaskOutcome groups;
  LoadTaskOutcome list;
  if (reloadGroups != 0) {
    // The group load's own task, not the waiting LoadDeviceGroups: the
    // load waits for both tasks together, and needs to know whether the
    // group task was posted at all.
    uint32_t id = 0;
    int32_t posted = CloudReqUpdateGroupInfo(&id, groupId != nullptr ? groupId : IPC_DEFAULT_GROUP_ID, eventId);
    if (posted == IPC_OK && id != 0) {
      slots[kLoadsSlotGroups] = id;
    } else {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: group load not posted: %d\n", posted);
      groups.code = posted != IPC_OK ? IPCUtils::MapPostResult(posted) : IPC_ERR;
    }
  }
  {
    uint32_t id = 0;
    int32_t posted = CloudReqGetDeviceListFromCloud(&id, eventId);
    if (posted == IPC_OK && id != 0) {
      slots[kLoadsSlotList] = id;
    } else {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: cloud device list fetch not posted: %d\n", posted);
      list.code = posted != IPC_OK ? IPCUtils::MapPostResult(posted) : IPC_ERR;
    }
  }
  const uint32_t posted[kLoadsSlots] = {slots[0], slots[1], slots[2], slots[3]};
  const uint64_t start = PlatClockMonotonicMs();
  // One look per round for every id still awaited, at most 1 ms apart and
  // at once when a result rings the bell, until all came or the bound
  // passed (a broken queue ends the rounds at once).
  while (AwaitLoadResults(&appResultBell, slots, messages, GetAppOutQueue(1)) == IPC_ERR_TIMEOUT) {
    if ((int64_t)(PlatClockMonotonicMs() - start) >= kListLoadTaskWaitMs) break;
  }
  for (int32_t s : {kLoadsSlotGroups, kLoadsSlotList}) {
    LoadTaskOutcome* out = s == kLoadsSlotGroups ? &groups : &list;
    if (posted[s] == 0) continue;
    if (slots[s] != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: cloud list load: no result of slot %d\n", s);
      out->code = IPC_ERR_TIMEOUT;
    } else {
      ReadLoadOutcome(this, messages[s], out);
    }
  }

  char connectCount[QZMESSAGE::kTextBytes] = "0";
  // An account above the list's cap has the devices that fit loaded (the
  // fetch says so with its code): those are connected like any others.
  if (list.code == IPC_OK || list.code == IPC_ERR_DEVICE_LIMIT) {
    // How these went does not decide the load: only the group load and the
    // list fetch do.
    PostLoadTaskAndAwait(this, &appResultBell, kListLoadTaskWaitMs, "other-region update",
                 [&](uint32_t* id) { return DevReqUpdateDeviceListForNotSameRegion(id, 0); });
    LoadTaskOutcome update = PostLoadTaskAndAwait(this, &appResultBell, kListLoadTaskWaitMs, "device list update",
                                      [&](uint32_t* id) { return DevReqUpdateDeviceList(id, IPC_LIST_CLOUD, eventId); });
    if (update.text[0] != '\0') UtilCopyText(connectCount, sizeof(connectCount), update.text);
    PostLoadTaskAndAwait(this, &appResultBell, kAuthorityWaitMs, "authority data",
                 [&](uint32_t* id) { return CloudReqGetAuthorityData(id); });
    if (ShareListContext* shares = GetShareListContext()) {
      shares->MarkSharedDevices();
      // Shared-in devices belong to no group of the account's own: without
      // the ungrouped group the tree would not show them.
      shares->ApplySharerPermissions();
    }
  }

  int32_t r = IPC_OK;
  if (groups.code != IPC_OK) {
    r = groups.code;
    *sub = groups.sub;
    SetResultMessage(text, r, *sub, kLoadsTextGroupsDone, kLoadsTextGroupsFailed, kLoadsTextGroupsTimeout, 0);
  } else if (list.code != IPC_OK) {
    r = list.code;
    *sub = list.sub;
    SetResultMessage(text, r, *sub, kLoadsTextListDone, kLoadsTextListFailed, kLoadsTextListTimeout, 0);
  }
  char count[kLoadsCountBytes] = {};
  CloudCountText(lists, count, sizeof(count));
  QZDataOptionMap options;
  options["bAfterLogin"] = reloadGroups != 0 ? "false" : "true";
  options["deviceNum"] = count;
  options["connectCount"] = connectCount;
  EndTrackEvent(eventId, LoadStatError(r, *sub), &options);
  return r;
}
