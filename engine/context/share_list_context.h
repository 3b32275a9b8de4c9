// ShareListContext: the account's device shares. The owner list holds the
// shares the user made (intimate shares to other accounts, with weekly
// periods and permissions, and social links); the received list holds the
// shares other owners made for the user. The share tasks fill both from
// the cloud's share records, which are converted into IPCShareInfo here;
// the context also builds the request record of a new intimate share and
// keeps the device records' share marks in step.
//
// Threads: the share lock guards both lists. An operation that touches
// device records takes the device-list lock first and the share lock
// second (never the other way). The operations the header marks "no lock"
// read the lists without it: a caller that shares them with other threads
// holds Lock over them (the lock is a binary semaphore, not re-entrant).
// FindShareById, FindOwnerShare and FindReceivedShare hand out entries of
// the lists, valid while the caller holds the share lock.
#pragma once
#include <stdint.h>

#include <atomic>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/device/ipc_sqlite_records.h"  // IPCShareInfo, IPCSharePeriod
#include "engine/requests/sharing/cloud_share_records.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/util_mutex.h"

class IPCAPPCONTEXT;
class IPCDEVICE;

// The request's name texts: the formed channel names and the alias alone.
#define IPC_SHARE_REQUEST_NAME_CHARS 31
// The most channels a shared recorder's record is grown to.
#define IPC_SHARE_MAX_CHANNELS 256

// Permission bits of an intimate share.
enum IPCSharePermission : int32_t {
  IPC_SHARE_PERMIT_PREVIEW = 1,
  IPC_SHARE_PERMIT_PLAYBACK = 2,
  IPC_SHARE_PERMIT_MSG = 4,
  IPC_SHARE_PERMIT_VOICE = 8,
  IPC_SHARE_PERMIT_MOTOR = 16,
};
// Platform bits of a social share.
enum IPCSharePlatform : int32_t {
  IPC_SHARE_PLATFORM_WECHAT = 1,
  IPC_SHARE_PLATFORM_MOMENTS = 2,
  IPC_SHARE_PLATFORM_QQ = 4,
  IPC_SHARE_PLATFORM_WEIBO = 8,
};
enum IPCShareType : int32_t { IPC_SHARE_INTIMATE = 0, IPC_SHARE_SOCIAL = 1 };
// The words of an IPCSharePeriod.
enum IPCSharePeriodWord : int32_t {
  IPC_PERIOD_DAY_MASK = 0,  // bit 0 Monday ... bit 6 Sunday
  IPC_PERIOD_START_HOUR = 1,
  IPC_PERIOD_START_MINUTE = 2,
  IPC_PERIOD_END_HOUR = 3,
  IPC_PERIOD_END_MINUTE = 4,
};

// (device id, channel) -> the shares of that device channel.
typedef std::map<std::pair<int64_t, int32_t>, std::vector<IPCShareInfo>> IPCOwnerShareMap;
// sharer account -> its intimate shares, accounts in byte-wise order.
typedef std::map<std::string, std::vector<IPCShareInfo>> IPCSharerShareMap;

class ShareListContext {
 public:
  ShareListContext();
  ~ShareListContext();
  ShareListContext(const ShareListContext&) = delete;
  ShareListContext& operator=(const ShareListContext&) = delete;

  void SetContext(IPCAPPCONTEXT* owner) { context = owner; }
  int32_t Lock();
  int32_t Unlock();

  // ---- the lists (share_list_context.cpp); flag: non-zero the owner list, 0 the received list ----
  // Share lock. Converts each record (the owner list's take alias, device
  // id, kind and multi-sensor value from the cloud device list, under the
  // device-list lock taken first); an entry of the same share id is
  // replaced, else appended. 0, -1 for null records.
  int32_t SetShareList(const QZWShareInfo_s* records, int32_t count, int32_t flag);
  // Share lock: appends every converted record with a share id.
  int32_t MergeShareList(const QZWShareInfo_s* records, int32_t count, int32_t flag);
  // Share lock: the first entry of each id goes; the rest keep their order.
  int32_t RemoveShares(const std::vector<std::string>& ids, int32_t flag);
  // Share lock: deletes the owner's intimate shares of that sharer.
  int32_t FindSharesOfAccount(const char* account);
  // Share lock: deletes the owner's intimate shares of that device channel.
  int32_t FindSharesOfDevice(int64_t deviceId, int32_t channel);
  // Share lock while searching; null when none.
  IPCShareInfo* FindOwnerShare(const char* cloudId, int32_t channel);
  IPCShareInfo* FindReceivedShare(int64_t deviceId, int32_t channel);
  // The id of the share FindOwnerShare finds, copied under the share lock
  // (share_list_context_owner.cpp): a cloud-service request about a channel
  // shared to the user is addressed with it. -1 (outId empty) when there is
  // none (an own device) or it does not fit idSize.
  int32_t CopyOwnerShareId(char* outId, size_t idSize, const char* cloudId, int32_t channel);
  // The running share-and-friend-list fetch (share_list_context_fetch.cpp),
  // under the share lock so that two callers never both start one.
  // ClaimFetch: 1 when none ran and id (non-zero) is now the running one;
  // 0 when another runs, its id in *running; -1 for a null output or id 0.
  // EndFetch: when id is the running one, none runs any more; a non-zero
  // clearChanged also clears the shares-changed flag (the fetch read them).
  int32_t ClaimFetch(uint32_t id, uint32_t* running);
  int32_t EndFetch(uint32_t id, int32_t clearChanged);
  uint32_t GetRunningFetchId();
  // Share lock. -1 for null outputs or no such share, else 0.
  int32_t GetReceivedShareId(char* outId, size_t idSize, int32_t* outSeq, int64_t deviceId, int32_t channel);
  // Share lock: the received share's sequence number; -1 when none.
  int32_t GetShareIndex(int32_t* outSeq, const char* shareId);
  int32_t SetShareState(const char* shareId, int32_t value);
  int32_t SetIntimateShareEnabled(const char* shareId, int32_t value);
  // No lock.
  IPCShareInfo* FindShareById(const char* shareId, int32_t flag);
  QZArrayList<IPCShareInfo>* GetShareList(int32_t flag) { return flag ? &ownerList : &receivedList; }
  int32_t CollectSharesOfDevice(std::vector<IPCShareInfo>* out, int64_t deviceId, int32_t channel, int32_t flag);
  int32_t CollectSharesById(std::vector<IPCShareInfo>* out, const std::vector<std::string>& ids, int32_t flag);
  int32_t CollectSharesOfSharer(std::vector<IPCShareInfo>* out, const char* account);
  int32_t ToOwnerShareVector(IPCOwnerShareMap* out);
  int32_t ToSharerShareVector(IPCSharerShareMap* out);
  // Share lock: the sharer aliases of the owner's intimate shares from the
  // friend list.
  int32_t ExportSharersToFriends();
  // Converts one cloud record; lookUp: from the cloud device list (the
  // caller holds the device-list lock), else from the record.
  int32_t ConvertShare(IPCShareInfo* share, const QZWShareInfo_s* record, int32_t lookUp);

  // ---- requests and device marks (share_list_requests.cpp) ----
  // The intimate-share request of share for the cloud device list's record
  // of its device id. -1 for null arguments or a device not listed.
  int32_t BuildDeviceShareInfo(QZWShareInfo_s* request, const IPCShareInfo* share, int64_t requestNumber);
  // Device-list lock: the social-share request of share for the cloud
  // record of its device id: relay and local stream addresses by the
  // device's relay and certificate versions, the expiry in seconds from
  // now, the platforms. -1 for null arguments or a device not listed.
  int32_t BuildSocialShareInfo(QZWShareInfo_s* request, const IPCShareInfo* share);
  // Device-list lock: the video-share capability of the cloud record of
  // that cloud id. -1 when none.
  int32_t SetDeviceSharedFlag(const char* cloudId, int32_t value);
  // Non-zero flag: clears every shared-out mark of the cloud list and
  // empties the owner list; 0: the shared-in records go and the received
  // list is emptied.
  int32_t RefreshDeviceShareState(int32_t flag);

  // ---- device marks (share_list_marks.cpp); device-list lock, then share lock ----
  // Non-zero flag: the shared-out marks of the cloud records from the owner
  // list (a recorder's or multi-sensor camera's channel list grows to the
  // shared channel); 0: the listed records of received shares become
  // shared in with the share's owner, mode and running period; a received
  // share whose device is not listed gets a record (AddSharedDevice), made
  // after both locks are released.
  int32_t RefreshShareFlags(int32_t flag);
  // The shared-in records' channels and share values from the received list.
  int32_t MarkSharedDevices();
  // Shared-in records whose share is gone leave the cloud list and tree;
  // the cloud preview order is made again.
  int32_t SaveShareIds();
  // The received list from dev.db, then RefreshShareFlags(0),
  // MarkSharedDevices and ApplySharerPermissions.
  int32_t ResetAfterLogin();

  // ---- shared-in devices (share_list_shared_in.cpp) ----
  // Device-list lock, then share lock: every received share's listed
  // device channel into the ungrouped group "-1" when no group holds it.
  int32_t ApplySharerPermissions();
  // A cloud-list record for a received share (device id 1 or more, else
  // -1): shared in, with the share's owner, mode, running period and
  // online state, user "admin", the password of the same device listed or
  // stored in dev.db, reached by passthrough for the share. Takes the
  // device-list lock itself: call it with neither lock held. The add's
  // result.
  int32_t AddSharedDevice(const IPCShareInfo* share);
  // The password of a record with the share's device id or cloud id, from
  // the lists or else from dev.db, into record. 0, or -1 when none.
  int32_t CopyPasswordFromList(IPCDEVICE* record, const IPCShareInfo& share);
  // "<hls address>?shareId=<id>" of an owned social share whose device is
  // listed, the id percent-encoded, whole into out or not at all. 0, or -1.
  int32_t BuildShareLink(char* out, size_t size, const char* shareId);

  // ---- periods (share_list_periods.cpp) ----
  // 1 when now (local time) lies in one of the share's periods.
  static int32_t ShareAllowsNow(const IPCShareInfo* share);
  // weekday 0 Monday ... 6 Sunday, minute of the day 0..1439.
  static int32_t IsInSharePeriodAt(const IPCSharePeriod& period, int32_t weekday, int32_t minuteOfDay);
  static int32_t IsInSharePeriod(int32_t startHour, int32_t startMinute, int32_t endHour, int32_t endMinute,
                                 int32_t dayMask);
  static void EmptyHook() {}
  // The millisecond tick with (next share sequence % 65535) << 24 added
  // to its low 32 bits, wrapping within them.
  static int64_t MakeShareRequestId();

  // Set by a share push that changed the shares (IPCAPPCONTEXT::OnRecvPush):
  // the share lists are to be fetched again. Read and written from any thread.
  void SetSharesChanged(int32_t value) { sharesChanged.store(value, std::memory_order_release); }
  int32_t GetSharesChanged() const { return sharesChanged.load(std::memory_order_acquire); }

 private:
  int32_t StoreShares(const QZWShareInfo_s* records, int32_t count, int32_t flag, int32_t replace);

  QZArrayList<IPCShareInfo> receivedList;
  QZArrayList<IPCShareInfo> ownerList;
  IPCAPPCONTEXT* context = nullptr;
  UtilMutex shareLock{};
  // The request id of the running share-and-friend-list fetch (0: none),
  // under shareLock.
  uint32_t runningFetchId = 0;
  std::atomic<int32_t> sharesChanged{0};
};
