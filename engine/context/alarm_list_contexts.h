// The alarm contexts of the VMS: the alarm list and the real-time alarm
// list, the alarm overviews, the alarm types, the unread-alarm counts, and
// the outcome of the last batch delete and batch mark-read. Each holds the
// last stored reply until the next store or the app context's clean-up.
//
// Writers are the VMS tasks on the executor thread, each store inside one
// Lock/Unlock pair (clears with takeLock false then); readers are the
// request functions, whose copies take the same lock. No lock is
// re-entrant.
#pragma once
#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/context/enterprise_list_context.h"
#include "engine/context/ipc_record_list_copy.h"
#include "engine/requests/vms/vms_records.h"

class IPCAPPCONTEXT;

using IPCAppAlarm_s = QZWAlarm_s;
using IPCAppAlarmType_s = QZWAlarmType_s;
struct IPCAppUnreadAlarmNum_s {
  int64_t value;
};
// Seven numbers; the fourth is its key.
struct IPCAppAlarmOverview_s {
  int32_t values[7];
};

// The contexts' owned lists, one class a record type.
class IPCALARMLIST : public QZArrayList<IPCAppAlarm_s> {};
class IPCALARMOVERVIEWLIST : public QZArrayList<IPCAppAlarmOverview_s> {};
class IPCALARMTYPELIST : public QZArrayList<IPCAppAlarmType_s> {};
class IPCUNREADALARMNUMLIST : public QZArrayList<IPCAppUnreadAlarmNum_s> {};

// One list of records under its own lock.
template <class T, class L>
class IPCVmsLockedList {
 public:
  void Lock() { lock.lock(); }
  void Unlock() { lock.unlock(); }
  // For a caller that holds the lock.
  L* GetList() { return &list; }
  bool Clear(bool takeLock) {
    if (takeLock) Lock();
    list.Clear();
    if (takeLock) Unlock();
    return true;
  }
  // Appends a copy of every record to out: its new count.
  int32_t CopyTo(std::vector<T>* out) {
    if (out == nullptr) return 0;
    std::lock_guard<std::mutex> hold(lock);
    return IPCListCopyOut(list, out);
  }

 private:
  std::mutex lock;
  L list;
};

class AlarmListContext {
 public:
  void SetContext(IPCAPPCONTEXT* context) { owner = context; }
  IPCAPPCONTEXT* GetContext() const { return owner; }
  // The real-time list's lock, and the alarm list's.
  void Lock() { realtime.Lock(); }
  void Unlock() { realtime.Unlock(); }
  void LockAlarms() { alarms.Lock(); }
  void UnlockAlarms() { alarms.Unlock(); }
  IPCALARMLIST* GetAlarmList() { return alarms.GetList(); }
  IPCALARMLIST* GetRealtimeAlarmList() { return realtime.GetList(); }
  int32_t ClearAlarms(bool takeLock) { return alarms.Clear(takeLock) ? 0 : -1; }
  int32_t ClearRealtimeAlarms(bool takeLock) { return realtime.Clear(takeLock) ? 0 : -1; }
  int32_t CopyAlarms(std::vector<IPCAppAlarm_s>* out) { return alarms.CopyTo(out); }
  int32_t CopyRealtimeAlarms(std::vector<IPCAppAlarm_s>* out) { return realtime.CopyTo(out); }

 private:
  IPCAPPCONTEXT* owner = nullptr;
  IPCVmsLockedList<IPCAppAlarm_s, IPCALARMLIST> alarms;
  IPCVmsLockedList<IPCAppAlarm_s, IPCALARMLIST> realtime;
};

// The overview, type and unread-count contexts: one list each.
template <class T, class L>
class IPCVmsListContext : public IPCVmsLockedList<T, L> {
 public:
  void SetContext(IPCAPPCONTEXT* context) { owner = context; }
  IPCAPPCONTEXT* GetContext() const { return owner; }

 private:
  IPCAPPCONTEXT* owner = nullptr;
};

class AlarmOverviewListContext : public IPCVmsListContext<IPCAppAlarmOverview_s, IPCALARMOVERVIEWLIST> {
 public:
  // The first overview whose key is key (its index into *index when
  // given, which stays untouched otherwise); null when none. Lock held.
  const IPCAppAlarmOverview_s* FindOverview(int32_t* index, int32_t key);
  int32_t CopyOverviews(std::vector<IPCAppAlarmOverview_s>* out) { return this->CopyTo(out); }
};

class AlarmTypeListContext : public IPCVmsListContext<IPCAppAlarmType_s, IPCALARMTYPELIST> {
 public:
  int32_t CopyAlarmTypes(std::vector<IPCAppAlarmType_s>* out) { return this->CopyTo(out); }
};

class UnreadAlarmNumListContext : public IPCVmsListContext<IPCAppUnreadAlarmNum_s, IPCUNREADALARMNUMLIST> {
 public:
  int32_t CopyUnreadAlarmNums(std::vector<IPCAppUnreadAlarmNum_s>* out) { return this->CopyTo(out); }
};

// The outcome of a batch request kept for a caller: code and message.
using IPCVmsBatchResult = IPCVmsRequestError;

class AlarmMessageListContext {
 public:
  void SetContext(IPCAPPCONTEXT* context) { owner = context; }
  IPCAPPCONTEXT* GetContext() const { return owner; }
  void Lock() { lock.lock(); }
  void Unlock() { lock.unlock(); }
  // For a caller that holds the lock.
  IPCVmsBatchResult* GetBatchMarkReadResult() { return &markRead; }
  IPCVmsBatchResult* GetBatchDeleteResult() { return &deleted; }
  // Copies under the lock.
  IPCVmsBatchResult CopyBatchMarkReadResult();
  IPCVmsBatchResult CopyBatchDeleteResult();
  // Code -1 and the service's error text / code -1 and an empty text.
  static void SetRequestErrorDefault(IPCVmsBatchResult* result) { EnterpriseListContext::SetRequestErrorDefault(result); }
  static void ResetRequestError(IPCVmsBatchResult* result) { EnterpriseListContext::ResetRequestError(result); }

 private:
  std::mutex lock;
  IPCAPPCONTEXT* owner = nullptr;
  IPCVmsBatchResult markRead;
  IPCVmsBatchResult deleted;
};
