// The engine's method queue: queueing, cancellation, expiry of idle blocks
// and the hand-over of slots between request threads and the comm executor.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "engine/comm/comm_config.h"
#include "vms-libs/runtime/qz_task_executor.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/sequence_id.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Used both to stamp llExpiry and to compare it in ExpireQueues, so the two values share one
// clock, and a change of the wall time cannot make a block expire early.
int64_t NowMs() { return (int64_t)PlatClockMonotonicMs(); }

// A slot can take a new method: no comm id, and no step of the executor
// still running on it.
bool SlotFree(const CommMethod* m) { return m->iCommID < 0 && m->iStepping == 0; }

// The fields every queueing call sets; the rest start zeroed.
MethodOption BaseOption(const char* methodText, int timeout, RecordQueue* outQueue, const char* commName,
                        int iCommID) {
  MethodOption o = {};
  o.methodText = methodText;
  o.timeout = timeout;
  o.outQueue = outQueue;
  o.commName = commName;
  o.iCommID = iCommID;
  return o;
}

// The first method of the queue that accepts, with its index and block.
template <typename Accept>
CommMethod* FindMethod(MethodQueueBlock* head, Accept accepts, int* index, MethodQueueBlock** block) {
  for (MethodQueueBlock* b = head; b != nullptr; b = b->pNext) {
    // Only the first iUsed slots are looked at: a slot beyond them may have no memory yet. When
    // nothing is accepted, index and block are left untouched, so callers set them beforehand.
    for (int i = 0; i < b->iUsed; ++i) {
      if (!accepts(&b->methods[i])) continue;
      *index = i;
      *block = b;
      return &b->methods[i];
    }
  }
  return nullptr;
}

// Runnable covers RUNNING as well as SUBMITTED because a method takes many steps. The iStepping
// test keeps two threads from stepping one method at once, and holds only if the caller has
// queueMutex.
bool SlotRunnable(const CommMethod* m) {
  return m->iCommID > 0 && m->iCancelled == 0 && m->iStepping == 0 &&
         (m->iStatus == QZWCOMM_METHOD_STATUS_SUBMITTED || m->iStatus == QZWCOMM_METHOD_STATUS_RUNNING);
}

}  // namespace

// ---------------------------------------------------------------------------
// Queueing

// 0, or -1 when the URL does not fit its field (a cut path would reach
// another resource).
static int FormatMethodUrl(char* out, int mode, const char* vmsIdText, const MethodOption* option) {
  // A missing url counts as an empty path, so mode 1 then yields just "/video".
  const char* path = option->url != nullptr ? option->url : "";
  int n;
  if (mode == 1) {
    n = snprintf(out, QZWCOMM_METHOD_URL_SIZE, "/video%s", path);
  } else if (mode == 2) {
    n = snprintf(out, QZWCOMM_METHOD_URL_SIZE, "/api/v1/vms/cloud-access/%s/forward%s", vmsIdText, path);
  } else {
    n = snprintf(out, QZWCOMM_METHOD_URL_SIZE, "%s", path);
  }
  // snprintf returns the length the whole text needs, without the terminator. Were the size 8, a
  // text of 8 characters would return 8 and be refused, since its last character was cut; one of 7
  // fits.
  return (n < 0 || n >= QZWCOMM_METHOD_URL_SIZE) ? -1 : 0;
}

// out must hold QZWCOMM_METHOD_URL_SIZE bytes. The "login" comm gets its path without a prefix
// whatever the engine's mode; only the local copy of the mode changes, so other methods keep
// theirs.
int QZWCOMMUNICATION::BuildMethodUrl(char* out, const MethodOption* option) {
  int mode = urlForwardMode;
  if (option->commName != nullptr && strcmp(option->commName, "login") == 0) mode = 0;
  return FormatMethodUrl(out, mode, vmsId, option);
}

namespace {

// Wakes the engine's executor once the queue lock is released (declared
// before the lock's hold, so it acts after the hold has ended).
struct WakeAfterQueueing {
  std::atomic<QZTASKEXECUTOR*>* target;
  bool queued = false;
  ~WakeAfterQueueing() {
    // The target is read only now, not when queueing began. With no executor set the method simply
    // stays queued.
    QZTASKEXECUTOR* executor = queued ? target->load(std::memory_order_acquire) : nullptr;
    if (executor != nullptr) executor->Wake();
  }
};

}  // namespace

// Returns the comm id, or -1 with the slot free again. It finds or makes a slot, clears and fills
// it, then prepares it by type. The queue lock is held throughout, so the executor can't pick up a
// half-filled slot. A drawn id is also written back into option.
int QZWCOMMUNICATION::CallMethod(MethodOption* option) {
  if (option == nullptr) return -1;
  WakeAfterQueueing wake{&wakeTarget};
  UtilMutexHold hold(&queueMutex);
  int slotIndex = -1;
  MethodQueueBlock* block = nullptr;
  // The first free slot in block and slot order: a used one that is free
  // again, else the block's first slot never used.
  CommMethod* slot = nullptr;
  bool outOfMemory = false;
  for (MethodQueueBlock* b = &methodQueue; b != nullptr && slot == nullptr && !outOfMemory; b = b->pNext) {
    for (int i = 0; i < b->iUsed; ++i) {
      if (!SlotFree(&b->methods[i])) continue;
      slot = &b->methods[i];
      slotIndex = i;
      block = b;
      break;
    }
    // A block is filled before the next one is looked at, so work gathers in the early blocks and
    // later ones can fall idle and expire.
    if (slot == nullptr && b->iUsed < QZWCOMM_QUEUE_BLOCK_SLOTS) {
      // A block's slots are made as it fills; without memory for the next
      // one the queue is full.
      if (!b->methods.MakeUpTo(b->iUsed + 1)) {
        outOfMemory = true;
        break;
      }
      // iUsed grows only after MakeUpTo succeeded, so each index below it has memory behind it.
      // With iUsed at 3 the method gets slot 3 and iUsed becomes 4.
      slotIndex = b->iUsed++;
      slot = &b->methods[slotIndex];
      block = b;
    }
  }
  // Reached without a slot only when each block has all its slots in use. After a failed
  // allocation no further block is tried.
  if (slot == nullptr && !outOfMemory) {
    // Every block is full: a new one goes at the end.
    MethodQueueBlock* last = &methodQueue;
    while (last->pNext != nullptr) last = last->pNext;
    // The nothrow form gives null instead of an exception, so a failure to get the block ends as
    // the -1 return below.
    MethodQueueBlock* fresh = new (std::nothrow) MethodQueueBlock();
    if (fresh != nullptr && !fresh->methods.MakeUpTo(1)) {
      delete fresh;
      fresh = nullptr;
    }
    if (fresh != nullptr) {
      fresh->pNext = nullptr;
      fresh->iUsed = 1;
      fresh->llExpiry = NowMs() + QZWCOMM_QUEUE_BLOCK_LIFE_MS;
      Log(QZWLOG_INFO, "(0x%p): MethodQueue, new queue, %p\n", (void*)this, (void*)fresh);
      // Linked last, once the block has its first slot, its count and its expiry, so a block
      // without slots never enters the list.
      last->pNext = fresh;
      slot = &fresh->methods[0];
      slotIndex = 0;
      block = fresh;
    }
  }
  if (slot == nullptr) {
    return -1;
  }
  // Each queueing gives the block a full new life, also when an old slot is reused.
  block->llExpiry = NowMs() + QZWCOMM_QUEUE_BLOCK_LIFE_MS;
  Log(QZWLOG_INFO, "(0x%p): MethodQueue, find a method in, %d, %p\n", (void*)this, slotIndex, (void*)block);

  // Only a positive id is a comm id: anything else draws a new one.
  if (option->iCommID <= 0) option->iCommID = GenCommID();

  // Must come before the fields are set: a slot made just now is uncleared memory, and a reused
  // one still carries its previous method.
  CommMethodClear(slot);
  // Without a generator the comm id serves as the sequence number, which is why the id is settled
  // first.
  slot->seq = sequenceGenerator != nullptr ? (int32_t)SequenceIdNext(sequenceGenerator) : option->iCommID;
  slot->iCommID = option->iCommID;
  slot->outQueue = option->outQueue;
  slot->timeout = option->timeout;
  slot->iType = option->iType;
  slot->iMethodType = option->iMethodType;
  slot->innerEngine = option->innerEngine;
  slot->innerMethod = option->innerMethod;
  slot->push = option->push;
  SetExecuteState(slot, QZWCOMM_EXECUTE_STATE_CREATE_JSON);
  // 0 is a valid comm index, so "none" has to be -1.
  slot->firstCommIdx = -1;
  // A failure does not return here. It skips the branches by type and runs into the common release
  // below, so the slot does not stay taken.
  int ok = BuildMethodUrl(slot->url, option) == 0;
  if (!ok) Log(QZWLOG_ERROR, "(0x%p): CallMethod url too long for [%s]\n", (void*)this, option->commName ? option->commName : "");
  // A file method's address is sent as given: a cut one names another file.
  const bool fileMethod = option->iType == QZWCOMM_METHOD_TYPE_POST_FILE ||
                          option->iType == QZWCOMM_METHOD_TYPE_GET_FILE ||
                          option->iType == QZWCOMM_METHOD_TYPE_PUT_FILE;
  // The test is >= because the terminator needs a byte too: an address of exactly
  // sizeof(slot->uri) characters is refused. So is a null one.
  if (ok && fileMethod && (option->methodText == nullptr || strlen(option->methodText) >= sizeof(slot->uri))) {
    Log(QZWLOG_ERROR, "(0x%p): CallMethod file address too long for [%s]\n", (void*)this,
        option->commName ? option->commName : "");
    ok = 0;
  }
  UtilCopyText(slot->shareId, sizeof(slot->shareId), option->shareId);

  if (ok && option->iType == QZWCOMM_METHOD_TYPE_POST_FILE) {
    Log(QZWLOG_INFO, "(0x%p): CallMethod pMethodOption->iType QZWCOMM_METHOD_TYPE_POST_FILE\n", (void*)this);
    UtilCopyText(slot->uri, sizeof(slot->uri), option->methodText);
    slot->ringFlag = option->ringFlag;
    // Only the pointer is kept, so the caller's ring must outlive the method.
    slot->dataRing = option->dataRing;
    // A posted file carries exactly one comm, looked up by name here instead of through
    // ParseMethod. Without a config or a name there is no index, and the call fails.
    int idx = (config != nullptr && option->commName != nullptr) ? config->GetCommIdx(option->commName) : -1;
    if (idx < 0) {
      ok = 0;
    } else {
      slot->commIdx[0] = idx;
      slot->firstCommIdx = idx;
      slot->iRequestCommNum = 1;
      slot->iStatus = QZWCOMM_METHOD_STATUS_SUBMITTED;
    }
  } else if (ok && (option->iType == QZWCOMM_METHOD_TYPE_GET_FILE || option->iType == QZWCOMM_METHOD_TYPE_PUT_FILE)) {
    Log(QZWLOG_INFO, "(0x%p): CallMethod pMethodOption->iType != QZWCOMM_METHOD_TYPE_COMMAND\n", (void*)this);
    UtilCopyText(slot->uri, sizeof(slot->uri), option->methodText);
    slot->ringFlag = option->ringFlag;
    slot->dataRing = option->dataRing;
    slot->iStatus = QZWCOMM_METHOD_STATUS_SUBMITTED;
  } else if (ok && option->iType == QZWCOMM_METHOD_TYPE_COMMAND) {
    // ParseMethod runs with queueMutex held, so a long method text delays other threads that queue
    // or cancel.
    if (ParseMethod(slot, option->methodText, option->commName) != 0) {
      Log(QZWLOG_INFO, "(0x%p): CallMethod ParseMethod failed\n", (void*)this);
      ok = 0;
    } else {
      Log(QZWLOG_INFO, "(0x%p): CallMethod pMethod->iStatus = QZWCOMM_METHOD_STATUS_SUBMITTED\n", (void*)this);
      slot->iStatus = QZWCOMM_METHOD_STATUS_SUBMITTED;
    }
  } else {
    ok = 0;  // unknown method type
  }
  if (!ok) {
    // Released at once, nothing posted; the caller keeps its inner record.
    slot->innerMethod = nullptr;
    slot->innerEngine = nullptr;
    // The negative id makes SlotFree true again and also becomes the return value. iUsed is not
    // lowered; the slot is found again as a used, free one.
    slot->iCommID = -1;
    slot->iStatus = QZWCOMM_METHOD_STATUS_FINISHED;
  }
  // Read under the lock: once it is released, the executor may finish the method and the slot's id
  // may be gone.
  int result = slot->iCommID;
  // Set under the same lock under which GetSubmittedMethod and ClaimRunnableMethods clear it, so a
  // pass that saw an empty queue cannot wipe out the mark of a method queued after its look.
  if (ok) mayHaveMethods.store(1, std::memory_order_release);
  wake.queued = ok != 0;
  Log(QZWLOG_INFO, "(0x%p): CallMethod pMethod->iStatus:%d  this:%p\n", (void*)this, slot->iStatus, (void*)this);
  return result;
}

int QZWCOMMUNICATION::CallMethodTyped(int iMethodType, const char* methodText, int timeout, RecordQueue* outQueue,
                                      const char* commName, int iCommID) {
  MethodOption o = BaseOption(methodText, timeout, outQueue, commName, iCommID);
  o.iMethodType = iMethodType;
  return CallMethod(&o);
}

int QZWCOMMUNICATION::CallMethodTypedNoQueue(int iMethodType, const char* methodText, int timeout,
                                             const char* commName, int iCommID) {
  return CallMethodTyped(iMethodType, methodText, timeout, nullptr, commName, iCommID);
}

int QZWCOMMUNICATION::CallMethodTypedDefault(int iMethodType, const char* methodText, const char* commName,
                                             int iCommID) {
  return CallMethodTyped(iMethodType, methodText, QZWCOMM_DEFAULT_TIMEOUT_MS, nullptr, commName, iCommID);
}

int QZWCOMMUNICATION::CallMethodUrl(int iMethodType, const char* urlText, const char* methodText, int timeout,
                                    RecordQueue* outQueue, const char* commName, int iCommID,
                                    const char* shareId) {
  // urlText is formatted into the slot and shareId copied there before the call returns, so
  // neither text has to outlive it.
  MethodOption o = BaseOption(methodText, timeout, outQueue, commName, iCommID);
  o.iMethodType = iMethodType;
  o.url = urlText;
  o.shareId = shareId;
  return CallMethod(&o);
}

int QZWCOMMUNICATION::CallMethodPlain(const char* methodText, int timeout, RecordQueue* outQueue,
                                      const char* commName, int iCommID) {
  return CallMethodTyped(0, methodText, timeout, outQueue, commName, iCommID);
}

int QZWCOMMUNICATION::CallMethodPlainNoQueue(const char* methodText, int timeout, const char* commName,
                                             int iCommID) {
  return CallMethodTyped(0, methodText, timeout, nullptr, commName, iCommID);
}

int QZWCOMMUNICATION::CallMethodPlainDefault(const char* methodText, const char* commName, int iCommID) {
  return CallMethodTyped(0, methodText, QZWCOMM_DEFAULT_TIMEOUT_MS, nullptr, commName, iCommID);
}

int QZWCOMMUNICATION::CallPushMethod(const char* methodText, int timeout, RecordQueue* outQueue,
                                     const char* commName, int iCommID) {
  MethodOption o = BaseOption(methodText, timeout, outQueue, commName, iCommID);
  // The mark routes the method to the push channel: PushTick steps the current method only when it
  // is set.
  o.push = 1;
  return CallMethod(&o);
}

int QZWCOMMUNICATION::CallMethodWrapped(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod, int iMethodType,
                                        const char* methodText, int timeout, RecordQueue* outQueue,
                                        const char* commName, int iCommID) {
  MethodOption o = BaseOption(methodText, timeout, outQueue, commName, iCommID);
  // Both are stored as plain pointers. If queueing fails CallMethod clears them, and the inner
  // method is still the caller's to deal with.
  o.innerEngine = innerEngine;
  o.innerMethod = innerMethod;
  o.iMethodType = iMethodType;
  return CallMethod(&o);
}

int QZWCOMMUNICATION::CallMethodWrappedUrl(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod,
                                           const char* methodText, const char* urlText, int timeout,
                                           RecordQueue* outQueue, const char* commName, int iCommID) {
  // iMethodType is not a parameter here and stays 0, also for the three wrappers below that go
  // through this call.
  MethodOption o = BaseOption(methodText, timeout, outQueue, commName, iCommID);
  o.innerEngine = innerEngine;
  o.innerMethod = innerMethod;
  o.url = urlText;
  return CallMethod(&o);
}

int QZWCOMMUNICATION::CallMethodWrappedQueue(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod,
                                             const char* methodText, int timeout, RecordQueue* outQueue,
                                             const char* commName, int iCommID) {
  return CallMethodWrappedUrl(innerEngine, innerMethod, methodText, nullptr, timeout, outQueue, commName, iCommID);
}

int QZWCOMMUNICATION::CallMethodWrappedNoQueue(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod,
                                               const char* methodText, int timeout, const char* commName,
                                               int iCommID) {
  return CallMethodWrappedUrl(innerEngine, innerMethod, methodText, nullptr, timeout, nullptr, commName, iCommID);
}

int QZWCOMMUNICATION::CallMethodWrappedDefault(QZWCOMMUNICATION* innerEngine, CommMethod* innerMethod,
                                               const char* methodText, const char* commName, int iCommID) {
  return CallMethodWrappedUrl(innerEngine, innerMethod, methodText, nullptr, QZWCOMM_DEFAULT_TIMEOUT_MS, nullptr,
                              commName, iCommID);
}

int QZWCOMMUNICATION::CallMethodPostFile(int iType, const char* uri, ByteRing* dataRing, RecordQueue* outQueue,
                                         const char* commName, int iCommID) {
  // The address travels as methodText, which CallMethod copies into the slot's uri for file types.
  // iType must therefore be one of those: as a command the address would be parsed as a method
  // text. The time-out is the engine's own defaultTimeout, not the constant the other defaults
  // use.
  MethodOption o = BaseOption(uri, defaultTimeout, outQueue, commName, iCommID);
  o.iType = iType;
  o.dataRing = dataRing;
  o.ringFlag = 1;
  return CallMethod(&o);
}

// ---------------------------------------------------------------------------
// Releasing slots (queueMutex held)

void QZWCOMMUNICATION::FreeSlot(CommMethod* m) {
  // A negative id alone does not free the slot: SlotFree also wants iStepping at 0, so a slot
  // released inside a step cannot be taken until that step ends.
  m->iCommID = -1;
  m->iStatus = QZWCOMM_METHOD_STATUS_FINISHED;
  m->iCancelled = 0;
  m->innerEngine = nullptr;
  m->pClient = nullptr;
}

void QZWCOMMUNICATION::ReleaseSlot(CommMethod* m) {
  // The command connection is only marked for closing, since the queue lock is held here;
  // ApplyDeferredCloses closes it from outside the lock.
  if ((iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL) != 0) commandClosePending.store(1);
  // Before FreeSlot, which drops the pClient pointer the pool needs.
  clientPool.RecycleClient(m->pClient);
  FreeSlot(m);
}

void QZWCOMMUNICATION::ApplyDeferredCloses() {
  // The exchange reads and clears the mark in one step, so two threads can't both act on one
  // request. Several releases before the next call end in a single close.
  if (commandClosePending.exchange(0) != 0 && commandClient != nullptr) commandClient->Close();
}

// ---------------------------------------------------------------------------
// Cancellation

int QZWCOMMUNICATION::CancelMethod(int iCommID) {
  // Free slots carry -1, so a search for that id would match one of them.
  if (iCommID <= 0) {
    Log(QZWLOG_INFO, "(0x%p): MethodQueue, can not find: %d\n", (void*)this, iCommID);
    return -1;
  }
  // Found and released under the mutex, so the slot cannot change hands
  // between the search and the release.
  UtilMutexHold hold(&queueMutex);
  int slotIndex = -1;
  MethodQueueBlock* block = nullptr;
  // A method already cancelled but still in its step is passed over, so a second cancel of the
  // same id returns -1 and posts no second result.
  CommMethod* slot = FindMethod(
      &methodQueue, [iCommID](const CommMethod* m) { return m->iCommID == iCommID && m->iCancelled == 0; },
      &slotIndex, &block);
  if (slot == nullptr) {
    Log(QZWLOG_INFO, "(0x%p): MethodQueue, can not find: %d\n", (void*)this, iCommID);
    return -1;
  }
  Log(QZWLOG_INFO, "(0x%p): MethodQueue, cancel a method: %d, in: %d, %p\n", (void*)this, iCommID, slotIndex, (void*)block);
  // Posted before the release, which resets the slot's id and inner engine.
  PostChainLocked(slot, QZWCOMM_RESULT_CANCELLED, 0);
  if (slot->iStepping != 0) {
    // The executor is inside a step of this method: the result is out, the
    // slot is released when the step ends, and nothing more is posted.
    slot->iCancelled = 1;
  } else {
    ReleaseSlot(slot);
    SetExecuteState(slot, QZWCOMM_EXECUTE_STATE_DONE);
  }
  return 0;
}

int QZWCOMMUNICATION::CancelPassthroughMethod(QZWCOMMUNICATION* engine) {
  // A null engine would match each slot that has no inner engine.
  if (engine == nullptr) return 0;
  UtilMutexHold hold(&queueMutex);
  for (MethodQueueBlock* b = &methodQueue; b != nullptr; b = b->pNext) {
    for (int i = 0; i < b->iUsed; ++i) {
      CommMethod* m = &b->methods[i];
      if (m->innerEngine != engine) continue;
      // Only the link to the inner engine is cut. The method keeps its id and state, runs on, and
      // no result is posted here.
      m->innerEngine = nullptr;
      Log(QZWLOG_INFO, "(0x%p): MethodQueue, cancel passthrough method: %d, in: %d, %p\n", (void*)this, m->iCommID, i,
          (void*)b);
    }
  }
  return 0;
}

void QZWCOMMUNICATION::ResetConnections() { clientPool.ResetConnections(); }

void QZWCOMMUNICATION::ExpireQueues() {
  UtilMutexHold hold(&queueMutex);
  int64_t now = NowMs();
  // The sweep starts behind the head block, which is a member of the engine and not made with new,
  // so it is never deleted.
  MethodQueueBlock* prev = &methodQueue;
  MethodQueueBlock* b = methodQueue.pNext;
  while (b != nullptr) {
    // Saved first, because b may be deleted below.
    MethodQueueBlock* next = b->pNext;
    if (b->llExpiry <= now) {
      // The executor's current method may point into the block even after
      // the method was cancelled: such a block waits for the next sweep.
      int busy = b->methods.Holds(currentMethod) ? 1 : 0;
      for (int i = 0; i < b->iUsed && busy == 0; ++i) {
        // The expiry tells only when the block was last used. A method may run longer than that,
        // so its slot is checked too.
        if (b->methods[i].iCommID > 0 || b->methods[i].iStepping != 0) busy = 1;
      }
      if (busy != 0) {
        b->llExpiry = now + QZWCOMM_QUEUE_BLOCK_LIFE_MS;
        Log(QZWLOG_INFO, "(0x%p): MethodQueue, up to expire, still have method, just update time queue, %p\n", (void*)this,
            (void*)b);
      } else {
        prev->pNext = next;
        Log(QZWLOG_INFO, "(0x%p): MethodQueue, delete queue, %p\n", (void*)this, (void*)b);
        delete b;
        // prev stays where it is: it now points to next, and moving it on would leave it on the
        // deleted block.
        b = next;
        continue;
      }
    }
    prev = b;
    b = next;
  }
}

// The method is handed out unclaimed: iStepping is not set and the status stays SUBMITTED, so it
// can be cancelled before its first step. The caller has to go through BeginMethodStep before
// touching it.
CommMethod* QZWCOMMUNICATION::GetSubmittedMethod() {
  UtilMutexHold hold(&queueMutex);
  int index = -1;
  MethodQueueBlock* block = nullptr;
  bool held = false;  // a slot holds a comm id (or is in a step)
  CommMethod* found = FindMethod(
      &methodQueue,
      [&held](const CommMethod* m) {
        // FindMethod stops at its first match, so later slots go unseen. That does no harm, as the
        // match itself has already set held.
        if (m->iCommID > 0 || m->iStepping != 0) held = true;
        return m->iCommID > 0 && m->iStatus == QZWCOMM_METHOD_STATUS_SUBMITTED && m->iCancelled == 0 &&
               m->iStepping == 0;
      },
      &index, &block);
  // Asked for with no method run alone: nothing held means nothing to
  // run, and the next passes take the cheap look until a method is queued.
  if (!held && currentMethod == nullptr) mayHaveMethods.store(0, std::memory_order_release);
  if (found != nullptr) {
    block->llExpiry = NowMs() + QZWCOMM_QUEUE_BLOCK_LIFE_MS;
    SetExecuteState(found, QZWCOMM_EXECUTE_STATE_CREATE_JSON);
    // Kept beside the pointer so that BeginMethodStep can tell whether the slot still belongs to
    // this method.
    currentCommId = found->iCommID;
    Log(QZWLOG_INFO, "(0x%p): MethodQueue, get submitted method, %d, %p\n", (void*)this, index, (void*)block);
  }
  return found;
}

// ---------------------------------------------------------------------------
// Executor hand-over

int QZWCOMMUNICATION::BeginMethodStep(CommMethod* method, int commId) {
  if (method == nullptr) return 0;
  ApplyDeferredCloses();
  UtilMutexHold hold(&queueMutex);
  // The id guards against a reused slot. If method 41 was cancelled and its slot now holds 42,
  // asking with 41 gives 0. An id of 0 or less skips this check. Each 1 returned needs an
  // EndMethodStep.
  int ok = SlotRunnable(method) && (commId <= 0 || method->iCommID == commId);
  if (ok) method->iStepping = 1;
  return ok ? 1 : 0;
}

int QZWCOMMUNICATION::ClaimRunnableMethods(CommMethod** out, int max) {
  if (out == nullptr || max <= 0) return 0;
  // Done before the lock is taken, so the close does not run under queueMutex.
  ApplyDeferredCloses();
  UtilMutexHold hold(&queueMutex);
  int n = 0;
  bool held = false;  // a slot holds a comm id (or is in a step)
  for (MethodQueueBlock* b = &methodQueue; b != nullptr && n < max; b = b->pNext) {
    for (int i = 0; i < b->iUsed && n < max; ++i) {
      CommMethod* m = &b->methods[i];
      // Noted before the runnable test, so a method in another step keeps the queue marked as in
      // use. If max ends the walk early, a claimed slot has already set held, so the mark is
      // cleared only after a full look.
      if (m->iCommID > 0 || m->iStepping != 0) held = true;
      if (!SlotRunnable(m)) continue;
      // Claimed under the lock: no other pass can take the method, and a cancel from now on leaves
      // the release to EndMethodStep.
      m->iStepping = 1;
      out[n++] = m;
    }
  }
  // The next passes take the cheap look until a method is queued again.
  if (!held) mayHaveMethods.store(0, std::memory_order_release);
  return n;
}

void QZWCOMMUNICATION::EndMethodStep(CommMethod* method) {
  if (method == nullptr) return;
  {
    UtilMutexHold hold(&queueMutex);
    // Cleared in the same hold as the release below, so no other thread sees the slot between the
    // two.
    method->iStepping = 0;
    if (method->iCancelled != 0) {
      // Cancelled during the step: its -3 is out; release without a result.
      if (method->iCommID > 0) ReleaseSlot(method);
      // Needed for a method that lost its id during the step, as ReleaseSlot is then skipped.
      method->iCancelled = 0;
      SetExecuteState(method, QZWCOMM_EXECUTE_STATE_DONE);
    }
  }
  // The inner scope has ended the hold, so a close asked for by ReleaseSlot runs without the queue
  // lock.
  ApplyDeferredCloses();
}

void QZWCOMMUNICATION::EndMethodSteps(CommMethod** methods, int count) {
  // The lock is taken anew for each method, so request threads can queue or cancel in between. A
  // null entry is passed over, and a count of 0 does nothing.
  for (int i = 0; i < count; ++i) EndMethodStep(methods[i]);
}
