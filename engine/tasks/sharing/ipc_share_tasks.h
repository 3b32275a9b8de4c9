// The share tasks: they keep the share context (owner list: the shares the
// user gave; received list: the shares given to the user) in step with the
// cloud's share service, on the default cloud object.
//
// Lists: a page is asked with the sequence id "-1" and 50 records, and the
// next page, after the last record's seqId, whenever a page came back full.
// The list tasks empty the side of the context they fill when they start
// on the executor, not when they are made, so a task that is never posted
// leaves the lists as they were.
//
// Changes: the cancel and the two social tasks change the cloud first, then
// the context, then knock the device of each changed share
// (IPCAPPCONTEXT::CloudReqKnockShare, a sub-task) so that it learns of the
// change at once. A knock that fails, or that cannot be posted because the
// device is not listed, is not reported as success: it is logged, the
// other devices are still told, and the task ends with the first knock's
// code and its own failure text; what the cloud accepted stays in the
// context (a list fetch shows it).
//
// Each task posts exactly one result with its texts (472-486, 537/538/540).
//
// Threads: the executor thread. The share lock is taken inside the share
// context's functions; the device-list lock only around device look-ups.
#pragma once
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/device/ipc_sqlite_records.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/requests/sharing/cloud_share_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

// Records one share page asks for, and the count of a full page.
#define IPC_SHARE_PAGE_SIZE 50
// Shares one cancel request names.
#define IPC_SHARE_CANCEL_BATCH 50
// Pages one list walk reads at most: a cloud that repeats its mark stops here.
#define IPC_SHARE_PAGE_MAX 64
#define IPC_SHARE_SEQ_ID_BYTES 256
#define IPC_SHARE_ID_BYTES 64

class QZWCOMMHLCLOUD;
class ShareListContext;
// A share page reader of the cloud request class.
typedef int (QZWCOMMHLCLOUD::*IPCShareReader)(int commId, QZWShareInfo_s* shares, int capacity, int* count);

// What the paged list tasks share: the mark, the page buffer, the walk.
class IPCSharePagedTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCSharePagedTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);

 protected:
  // The share context when the task can run (a share context, the cloud
  // object and the page buffer), else null with result -1 and finish.
  ShareListContext* Ready();
  // Reads the page of the step's reader into the buffer: the count, or -1
  // (result -1 set) when the reader failed.
  int32_t ReadPage(IPCShareReader reader);
  // After a page of count records: the mark moves to the last seqId; 1 when
  // another page is to be asked for.
  int32_t NextPage(int32_t count);
  void ResetMark();

  char acSeqId[IPC_SHARE_SEQ_ID_BYTES] = "-1";
  std::unique_ptr<QZWShareInfo_s[]> page;
  int32_t iPages = 0;
};

class IPCAppGetShareListAsOwnerTask : public IPCSharePagedTask {
 public:
  IPCAppGetShareListAsOwnerTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
};

class IPCAppGetShareListAsSharerTask : public IPCSharePagedTask {
 public:
  IPCAppGetShareListAsSharerTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t deviceCheck);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t iDeviceCheck = 0;
};

// The intimate shares the user gave of one device channel (by device) or to
// one account (by sharer).
class IPCAppGetIntimateShareListAsOwnerTask : public IPCSharePagedTask {
 public:
  static constexpr int32_t kByDevice = 0;
  static constexpr int32_t kBySharer = 1;
  IPCAppGetIntimateShareListAsOwnerTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t mode,
                                        const char* deviceOrSharer, int32_t subDevice);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t iMode = kByDevice;
  char acDeviceId[65] = {};
  char acSubDevice[QZW_SHARE_TEXT_BYTES] = {};
  char acSharer[QZW_SHARE_TEXT_BYTES] = {};
};

// One received intimate share: its sequence number into the received list.
class IPCAppGetIntimateShareInfoTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCAppGetIntimateShareInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* shareId);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  char acShareId[IPC_SHARE_ID_BYTES] = {};
};

// What the changing tasks share: the knock of one device as a sub-task.
class IPCShareChangeTask : public IPCSimpleBaseExecutorTask {
 public:
  using IPCSimpleBaseExecutorTask::IPCSimpleBaseExecutorTask;

 protected:
  // Posts the knock of deviceId's cloud record; kNoRequest: the machine
  // waits for it, or (a device not listed) the failure is kept and
  // AfterKnock chooses the next step at once.
  int32_t SendKnock(int64_t deviceId, const std::vector<QZWShareEntry_s>& entries, int32_t shareType);
  // After a knock: a failure is logged and the first one kept; the task
  // goes on with the result cleared.
  void KnockAnswered();
  // The step after a knock.
  virtual int32_t AfterKnock() = 0;
  // A knock entry naming one share (the rest of the entry zeroed).
  static QZWShareEntry_s KnockEntry(const char* shareId, const char* subDevice, int32_t seq);
  // In OnStop: a task that otherwise succeeded ends with the first knock
  // failure, so that it is never reported as success.
  void ReportKnockFailure();

 private:
  int32_t iKnockError = 0;
  int32_t iKnockSubCode = 0;
};

class IPCAppCancelShareTask : public IPCShareChangeTask {
 public:
  // mode 1: the user cancels as owner; 0: as sharer.
  IPCAppCancelShareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t mode,
                        const std::vector<IPCShareInfo>* shares);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  typedef std::map<std::pair<int64_t, int32_t>, std::vector<const IPCShareInfo*>> Groups;
  int32_t StartKind(int32_t kind);
  int32_t AfterKnock() override;
  int32_t iMode = 1;
  std::vector<IPCShareInfo> shares;
  Groups groups[2];                           // [0] intimate, [1] social
  std::vector<const IPCShareInfo*> order[2];  // each kind's shares, groups in key order
  int32_t iKind = 0;                 // the kind being cancelled
  size_t offset = 0;                 // the next share of the kind
  Groups::const_iterator cursor;     // the next group to knock
  size_t batch = 0;
};

// Adds (or changes) one social share: the share, the share again carrying
// its id, the share read back into the owner list, the knock.
class IPCAppSocialShareTask : public IPCShareChangeTask {
 public:
  // modify 0: add (result type 2 with the share id); 1: modify.
  IPCAppSocialShareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const IPCShareInfo* share, int32_t modify);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t AfterKnock() override;
  int32_t iModify = 0;
  IPCShareInfo share;
  std::unique_ptr<QZWShareInfo_s> record;
  char acShareId[IPC_SHARE_ID_BYTES] = {};
  int32_t iPhase = 0;
};

class IPCAppAddSocialShareTask : public IPCAppSocialShareTask {
 public:
  IPCAppAddSocialShareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const IPCShareInfo* share)
      : IPCAppSocialShareTask(outRequestId, context, share, 0) {}
};

class IPCAppModifySocialShareTask : public IPCAppSocialShareTask {
 public:
  IPCAppModifySocialShareTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const IPCShareInfo* share)
      : IPCAppSocialShareTask(outRequestId, context, share, 1) {}
};
