// The share context's records, conversion and list operations.
#include "engine/context/share_list_context.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "engine/context/friend_list_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

struct NamedBit {
  const char* name;
  int32_t bit;
};
// ConvertShare passes the row counts of both tables as plain numbers, 5 and 4, so a row added here
// is matched only once that number is raised too.
const NamedBit kPermissions[] = {{"preview", IPC_SHARE_PERMIT_PREVIEW},
                                 {"playback", IPC_SHARE_PERMIT_PLAYBACK},
                                 {"msg", IPC_SHARE_PERMIT_MSG},
                                 {"voice", IPC_SHARE_PERMIT_VOICE},
                                 {"motor", IPC_SHARE_PERMIT_MOTOR}};
const NamedBit kPlatforms[] = {{"wechat", IPC_SHARE_PLATFORM_WECHAT},
                               {"moments", IPC_SHARE_PLATFORM_MOMENTS},
                               {"qq", IPC_SHARE_PLATFORM_QQ},
                               {"weibo", IPC_SHARE_PLATFORM_WEIBO}};

// A fixed field of a cloud record, read no further than its width.
#define FIELD_TEXT(out, field) UtilCopyTextN(out, sizeof(out), field, sizeof(field))

// Ors together the bits of the texts that match a name exactly: "preview" and "msg" give
// IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_MSG. Unknown texts add nothing, repeats change
// nothing, and a count of 0 or less gives 0.
int32_t BitsOf(const char (*texts)[QZW_SHARE_TEXT_BYTES], int32_t count, const NamedBit* names, size_t n) {
  int32_t bits = 0;
  // The count comes from the record, so it is capped at the number of items the record has room
  // for.
  if (count > QZW_SHARE_LIST_ITEMS) count = QZW_SHARE_LIST_ITEMS;
  for (int32_t i = 0; i < count; i++) {
    char text[QZW_SHARE_TEXT_BYTES];
    FIELD_TEXT(text, texts[i]);
    for (size_t k = 0; k < n; k++)
      if (strcmp(text, names[k].name) == 0) bits |= names[k].bit;
  }
  return bits;
}

// Holds the device-list lock of the app context's device lists, if any.
class DeviceListHold {
 public:
  // Tolerates a null context, a context without device lists and a lock that fails; in each case
  // nothing is held and Lists() returns null.
  explicit DeviceListHold(IPCAPPCONTEXT* context)
      : lists(context != nullptr ? context->GetDeviceListContext() : nullptr),
        locked(lists != nullptr && lists->Lock() == 0) {}
  ~DeviceListHold() {
    if (locked) lists->Unlock();
  }
  DeviceListHold(const DeviceListHold&) = delete;
  DeviceListHold& operator=(const DeviceListHold&) = delete;
  IPCDeviceListContext* Lists() const { return locked ? lists : nullptr; }

 private:
  // Declared before locked, whose initialiser reads it; members are initialised in this order.
  IPCDeviceListContext* lists;
  bool locked;
};

}  // namespace

ShareListContext::ShareListContext() { UtilMutexCreate(&shareLock); }

// The lists are cleared without the lock, so no other thread may be using the context by now.
ShareListContext::~ShareListContext() {
  UtilMutexDestroy(&shareLock);
  receivedList.Clear();
  ownerList.Clear();
}

int32_t ShareListContext::Lock() { return UtilMutexLock(&shareLock) == 0 ? IPC_OK : IPC_ERR; }

int32_t ShareListContext::Unlock() { return UtilMutexUnlock(&shareLock) != 0 ? IPC_OK : IPC_ERR; }

// Fills share from one cloud record. Fields that belong to the other share kind, or to the other
// source of device data, are not written, so share should come in freshly zeroed, as StoreShares
// passes it. A lookUp other than 0 takes the device data from the device lists instead of the
// record.
int32_t ShareListContext::ConvertShare(IPCShareInfo* share, const QZWShareInfo_s* record, int32_t lookUp) {
  if (share == nullptr || record == nullptr) return IPC_ERR;
  char text[QZW_SHARE_TEXT_BYTES];
  FIELD_TEXT(share->shareId, record->shareId);
  FIELD_TEXT(text, record->shareCreatedTime);
  // A text without leading digits converts to 0, here and for the channel below.
  share->createdTime = strtoll(text, nullptr, 10);
  FIELD_TEXT(share->owner, record->ownerUserName);
  FIELD_TEXT(share->cloudDeviceId, record->deviceId);
  FIELD_TEXT(share->shareName, record->name);
  FIELD_TEXT(text, record->subDevice);
  share->channel = static_cast<int32_t>(strtol(text, nullptr, 10));
  share->seqNum = record->seqNum;
  share->shareKind = record->type;
  if (record->type == IPC_SHARE_INTIMATE) {
    const QZWShareIntimateData_s& d = record->intimate;
    share->permission = BitsOf(d.permissions, d.permissionCount, kPermissions, 5);
    share->periodCount = 0;
    int32_t n = d.periodCount < QZW_SHARE_LIST_ITEMS ? d.periodCount : QZW_SHARE_LIST_ITEMS;
    // Two bounds apply: n limits the texts read, IPC_SHARE_MAX_PERIODS the periods stored. A text
    // that does not parse uses up no slot, so the stored periods stay contiguous.
    for (int32_t i = 0; i < n && share->periodCount < IPC_SHARE_MAX_PERIODS; i++) {
      FIELD_TEXT(text, d.periods[i]);
      IPCSharePeriod p{};
      // "08301745-62" gives start 8:30, end 17:45 and day mask 62. All five numbers must be read,
      // otherwise the period is skipped.
      if (sscanf(text, "%02d%02d%02d%02d-%d", &p.w[IPC_PERIOD_START_HOUR], &p.w[IPC_PERIOD_START_MINUTE],
                 &p.w[IPC_PERIOD_END_HOUR], &p.w[IPC_PERIOD_END_MINUTE], &p.w[IPC_PERIOD_DAY_MASK]) == 5)
        share->periods[share->periodCount++] = p;
    }
    FIELD_TEXT(share->sharer, record->sharerUserName);
    share->enable = record->enable;
  } else if (record->type == IPC_SHARE_SOCIAL) {
    const QZWShareSocialData_s& d = record->social;
    FIELD_TEXT(share->password, d.password);
    share->platforms = BitsOf(d.platforms, d.platformCount, kPlatforms, 4);
    FIELD_TEXT(text, d.datetime);
    // Twelve digits are split 4, 2, 2, 2 and 2 into the five elements. A shorter text fills only
    // the leading ones and leaves the others as they were.
    sscanf(text, "%04d%02d%02d%02d%02d", &share->expiry[0], &share->expiry[1], &share->expiry[2], &share->expiry[3],
           &share->expiry[4]);
  }
  if (lookUp) {
    // The caller holds the device-list lock.
    IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
    // A device that is not found is no error: alias, deviceId and deviceKind then keep the values
    // share came in with.
    IPCDEVICE* device = lists != nullptr ? lists->FindDeviceByText(nullptr, 0, 0, share->cloudDeviceId) : nullptr;
    if (device != nullptr) {
      UtilCopyText(share->alias, sizeof(share->alias), device->GetAlias());
      share->deviceId = device->GetDeviceID();
      share->deviceKind = device->GetDeviceType();
      share->multiSensorFlag = device->IsMultiSensor();
    }
  } else {
    FIELD_TEXT(share->alias, record->alias);
    share->deviceId = record->deviceMac;
    FIELD_TEXT(text, record->deviceType);
    share->deviceKind = context != nullptr ? context->DeviceTypeToKind(text) : 0;
    share->online = record->isOnline;
  }
  return IPC_OK;
}

// Converts each record into a new share and hands it to the list that flag selects. The list owns
// a share once it accepts it; one it refuses is deleted here, and the loop goes on with the next
// record.
int32_t ShareListContext::StoreShares(const QZWShareInfo_s* records, int32_t count, int32_t flag, int32_t replace) {
  if (records == nullptr) return IPC_ERR;
  // Lock order: the device lists first, the share lists second.
  DeviceListHold devices(flag ? context : nullptr);
  UtilMutexHold hold(&shareLock);
  QZArrayList<IPCShareInfo>* list = GetShareList(flag);
  for (int32_t i = 0; i < count; i++) {
    IPCShareInfo* share = new (std::nothrow) IPCShareInfo();
    // Shares stored before the failure stay in the list.
    if (share == nullptr) return IPC_ERR;
    ConvertShare(share, &records[i], devices.Lists() != nullptr);
    // Plain append: a record without an id is dropped, and no entry with the same id is looked
    // for.
    if (!replace) {
      if (share->shareId[0] == '\0' || list->Append(share) != 0) delete share;
      continue;
    }
    int32_t at = -1;
    for (int32_t k = 0; k < list->Count(); k++) {
      if (strcmp(list->Get(k)->shareId, share->shareId) == 0) {
        at = k;
        break;
      }
    }
    if (at >= 0) {
      // The old entry is freed, the new one takes its place.
      delete list->TakeAt(at);
      // Inserting at the same index keeps the order of the list.
      if (list->InsertAt(at, share) != 0) delete share;
    } else if (list->Append(share) != 0) {
      delete share;
    }
  }
  return IPC_OK;
}

// Despite its name it does not empty the list first: entries whose ids are not among the records
// stay.
int32_t ShareListContext::SetShareList(const QZWShareInfo_s* records, int32_t count, int32_t flag) {
  return StoreShares(records, count, flag, 1);
}

int32_t ShareListContext::MergeShareList(const QZWShareInfo_s* records, int32_t count, int32_t flag) {
  return StoreShares(records, count, flag, 0);
}

// Removes the first entry of each id; ids that are not in the list are passed over, and the result
// is IPC_OK either way. The inner loop stops after a removal, since the later entries have moved.
int32_t ShareListContext::RemoveShares(const std::vector<std::string>& ids, int32_t flag) {
  UtilMutexHold hold(&shareLock);
  QZArrayList<IPCShareInfo>* list = GetShareList(flag);
  for (const std::string& id : ids) {
    for (int32_t k = 0; k < list->Count(); k++) {
      if (id == list->Get(k)->shareId) {
        list->RemoveAt(k);
        break;
      }
    }
  }
  return IPC_OK;
}

// Removes, rather than finds, the intimate shares in the owner list whose sharer is account.
// Social shares stay.
int32_t ShareListContext::FindSharesOfAccount(const char* account) {
  if (account == nullptr) return IPC_ERR;
  UtilMutexHold hold(&shareLock);
  // Goes from the end so that a removal skips nothing: taking out index 2 moves the old index 3
  // there, and that one was already checked.
  for (int32_t k = ownerList.Count() - 1; k >= 0; k--) {
    const IPCShareInfo* s = ownerList.Get(k);
    if (s->shareKind == IPC_SHARE_INTIMATE && strcmp(s->sharer, account) == 0) ownerList.RemoveAt(k);
  }
  return IPC_OK;
}

// Also a removal: drops the intimate owner-list shares of one channel of a device, walking
// backwards as above.
int32_t ShareListContext::FindSharesOfDevice(int64_t deviceId, int32_t channel) {
  UtilMutexHold hold(&shareLock);
  for (int32_t k = ownerList.Count() - 1; k >= 0; k--) {
    const IPCShareInfo* s = ownerList.Get(k);
    if (s->shareKind == IPC_SHARE_INTIMATE && s->deviceId == deviceId && s->channel == channel) ownerList.RemoveAt(k);
  }
  return IPC_OK;
}

// Looks in the received list, by cloud device id and channel. The pointer is the list's own entry,
// not a copy, and lives only until that entry is replaced or removed.
IPCShareInfo* ShareListContext::FindOwnerShare(const char* cloudId, int32_t channel) {
  if (cloudId == nullptr) return nullptr;
  UtilMutexHold hold(&shareLock);
  for (int32_t k = 0; k < receivedList.Count(); k++) {
    IPCShareInfo* s = receivedList.Get(k);
    if (s->channel == channel && strcmp(s->cloudDeviceId, cloudId) == 0) return s;
  }
  return nullptr;
}

IPCShareInfo* ShareListContext::FindReceivedShare(int64_t deviceId, int32_t channel) {
  UtilMutexHold hold(&shareLock);
  for (int32_t k = 0; k < receivedList.Count(); k++) {
    IPCShareInfo* s = receivedList.Get(k);
    // The first match by device and channel is looked up again by its id, so the entry returned is
    // the first one with that id in the list flag 0 selects.
    if (s->deviceId == deviceId && s->channel == channel) return FindShareById(s->shareId, 0);
  }
  return nullptr;
}

// Copies the values out while the lock is held, so the caller keeps no pointer into the list. Both
// outputs are untouched when no share matches.
int32_t ShareListContext::GetReceivedShareId(char* outId, size_t idSize, int32_t* outSeq, int64_t deviceId,
                                             int32_t channel) {
  if (outId == nullptr || outSeq == nullptr || idSize == 0) return IPC_ERR;
  UtilMutexHold hold(&shareLock);
  for (int32_t k = 0; k < receivedList.Count(); k++) {
    const IPCShareInfo* s = receivedList.Get(k);
    if (s->deviceId == deviceId && s->channel == channel) {
      UtilCopyText(outId, idSize, s->shareId);
      *outSeq = s->seqNum;
      return IPC_OK;
    }
  }
  return IPC_ERR;
}

// Gives seqNum both in outSeq and as the return value; outSeq is left alone when the share is not
// found.
int32_t ShareListContext::GetShareIndex(int32_t* outSeq, const char* shareId) {
  if (outSeq == nullptr || shareId == nullptr) return IPC_ERR;
  UtilMutexHold hold(&shareLock);
  const IPCShareInfo* s = FindShareById(shareId, 0);
  if (s == nullptr) return IPC_ERR;
  *outSeq = s->seqNum;
  return s->seqNum;
}

// value goes into seqNum, the field that GetShareIndex and GetReceivedShareId hand out.
int32_t ShareListContext::SetShareState(const char* shareId, int32_t value) {
  if (shareId == nullptr) return IPC_ERR;
  UtilMutexHold hold(&shareLock);
  IPCShareInfo* s = FindShareById(shareId, 0);
  if (s == nullptr) return IPC_ERR;
  s->seqNum = value;
  return IPC_OK;
}

int32_t ShareListContext::SetIntimateShareEnabled(const char* shareId, int32_t value) {
  if (shareId == nullptr) return IPC_ERR;
  UtilMutexHold hold(&shareLock);
  IPCShareInfo* s = FindShareById(shareId, 1);
  // Only intimate shares can be switched; any other kind is refused and stays unchanged.
  if (s == nullptr || s->shareKind != IPC_SHARE_INTIMATE) return IPC_ERR;
  s->enable = value;
  return IPC_OK;
}

// Takes no lock, because methods such as SetShareState call it while holding shareLock. Other
// callers need Lock around the call and for as long as they use the pointer.
IPCShareInfo* ShareListContext::FindShareById(const char* shareId, int32_t flag) {
  if (shareId == nullptr) return nullptr;
  QZArrayList<IPCShareInfo>* list = GetShareList(flag);
  for (int32_t k = 0; k < list->Count(); k++)
    if (strcmp(list->Get(k)->shareId, shareId) == 0) return list->Get(k);
  return nullptr;
}

// Unlike the removals above, this and the other collecting and grouping methods take no lock: the
// caller must hold it while another thread could change the lists. out is emptied first and
// receives copies.
int32_t ShareListContext::CollectSharesOfDevice(std::vector<IPCShareInfo>* out, int64_t deviceId, int32_t channel,
                                                int32_t flag) {
  if (out == nullptr) return IPC_ERR;
  out->clear();
  QZArrayList<IPCShareInfo>* list = GetShareList(flag);
  for (int32_t k = 0; k < list->Count(); k++) {
    const IPCShareInfo* s = list->Get(k);
    if (s->deviceId == deviceId && s->channel == channel) out->push_back(*s);
  }
  return IPC_OK;
}

int32_t ShareListContext::CollectSharesById(std::vector<IPCShareInfo>* out, const std::vector<std::string>& ids,
                                            int32_t flag) {
  if (out == nullptr) return IPC_ERR;
  out->clear();
  // The result follows the order of ids. Unknown ids leave no gap, so out can be shorter than ids
  // and its positions need not match.
  for (const std::string& id : ids) {
    const IPCShareInfo* s = FindShareById(id.c_str(), flag);
    if (s != nullptr) out->push_back(*s);
  }
  return IPC_OK;
}

int32_t ShareListContext::CollectSharesOfSharer(std::vector<IPCShareInfo>* out, const char* account) {
  if (out == nullptr || account == nullptr) return IPC_ERR;
  out->clear();
  for (int32_t k = 0; k < ownerList.Count(); k++) {
    const IPCShareInfo* s = ownerList.Get(k);
    // No test of shareKind is needed for the fill: ConvertShare sets sharer only for intimate
    // shares.
    if (strcmp(s->sharer, account) == 0) out->push_back(*s);
  }
  return IPC_OK;
}

// Groups copies of the owner shares, of whatever kind, by device and channel: two shares on
// channel 0 and one on channel 1 of the same device give two keys.
int32_t ShareListContext::ToOwnerShareVector(IPCOwnerShareMap* out) {
  if (out == nullptr) return IPC_ERR;
  out->clear();
  for (int32_t k = 0; k < ownerList.Count(); k++) {
    const IPCShareInfo* s = ownerList.Get(k);
    (*out)[{s->deviceId, s->channel}].push_back(*s);
  }
  return IPC_OK;
}

int32_t ShareListContext::ToSharerShareVector(IPCSharerShareMap* out) {
  if (out == nullptr) return IPC_ERR;
  out->clear();
  for (int32_t k = 0; k < ownerList.Count(); k++) {
    const IPCShareInfo* s = ownerList.Get(k);
    // Limited to intimate shares, since the others have no sharer to serve as key.
    if (s->shareKind == IPC_SHARE_INTIMATE) (*out)[s->sharer].push_back(*s);
  }
  return IPC_OK;
}

// Works on the shares, not on the friend list: each intimate owner share passes its own
// sharerAlias to GetAlias as the buffer, with its sharer as the account to look up.
int32_t ShareListContext::ExportSharersToFriends() {
  FriendListContext* friends = context != nullptr ? context->GetFriendListContext() : nullptr;
  if (friends == nullptr) return IPC_ERR;
  // Held across the GetAlias calls, so any lock taken inside them comes after the share lock in
  // the lock order.
  UtilMutexHold hold(&shareLock);
  for (int32_t k = 0; k < ownerList.Count(); k++) {
    IPCShareInfo* s = ownerList.Get(k);
    if (s->shareKind == IPC_SHARE_INTIMATE) friends->GetAlias(s->sharerAlias, sizeof(s->sharerAlias), s->sharer);
  }
  return IPC_OK;
}
