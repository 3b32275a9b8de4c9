// The comm engine as an object: construction, initialisation, teardown.
#include "engine/comm/qzwcomm.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "engine/comm/comm_engine_log.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/sequence_id.h"
#include "vms-libs/util/qzwlog.h"

namespace {

void ClearSlot(CommMethod* m) {
  CommMethodClear(m);
  // The id is what marks a record as free: IsIdle counts only ids above 0 as held.
  m->iCommID = -1;
}


}  // namespace

QZWCOMMUNICATION::QZWCOMMUNICATION()
    : sequenceGenerator(nullptr),
      initialized(0),
      loggedIn(0),
      regionUnchanged(0),
      urlForwardMode(0),
      logLevel(4),
      defaultOutQueue(nullptr),
      defaultTimeout(QZWCOMM_DEFAULT_TIMEOUT_MS),
      oneAtATime(0),
      port(0),
      iProtocol(0),
      loginFailCode(0),
      loginFailTime(0),
      loginFailMaxTime(0),
      commandClient(nullptr),
      queueMutex(),
      config(nullptr),
      commandClosePending(0),
      currentMethod(nullptr),
      currentCommId(-1) {
  clientPool.SetLogLevel(4);
  // No slot is touched: slots past iUsed are free without being marked.
  methodQueue.iUsed = 0;
  methodQueue.llExpiry = (int64_t)PlatClockMonotonicMs() + QZWCOMM_QUEUE_BLOCK_LIFE_MS;
  methodQueue.pNext = nullptr;
  memset(resultInfo, 0, sizeof(resultInfo));
  // The memset above leaves id 0 in each entry; -1 replaces it, the same "no comm" value that
  // ClearSlot uses.
  for (int i = 0; i < QZWCOMM_RESULT_INFO_COUNT; ++i) resultInfo[i].iCommID = -1;
  queryString[0] = '\0';
  serverName[0] = '\0';
  userName[0] = '\0';
  password[0] = '\0';
  memset(token, 0, sizeof(token));
  csrfToken[0] = '\0';
  bizToken[0] = '\0';
  vmsId[0] = '\0';
  ClearSlot(&push.method);
  push.method.push = 1;  // bPush
  sysbuffer.timeout = 0;
  sysbuffer.waitStart = -1;
  sysbuffer.replyRing = nullptr;
  sysbuffer.requestRing = nullptr;
  sysbuffer.notificationRing = nullptr;
  url[0] = '\0';
  buffer[0] = '\0';
  host[0] = '\0';
  orderSalt[0] = '\0';
  signingKey[0] = '\0';
  accessKey[0] = '\0';
  feedbackHost[0] = '\0';
  platformInfoHost[0] = '\0';
  // The initializer list only zeroes queueMutex, so neither lock may be taken before this point.
  UtilMutexCreate(&queueMutex);
  UtilMutexCreate(&tokenMutex);
}

// A registered engine has to go through UnregisterComm first, because the executor keeps a plain
// pointer and would run its next pass on freed memory.
QZWCOMMUNICATION::~QZWCOMMUNICATION() {
  // Blocks until the push thread has returned, so it cannot use the mutexes, client or queue torn
  // down below.
  if (push.threadStarted != 0) UtilThreadJoin(&push.thread);
  UtilMutexDestroy(&queueMutex);
  UtilMutexDestroy(&tokenMutex);
  delete commandClient;
  commandClient = nullptr;
  // Inner-method records still queued belong to this engine.
  for (MethodQueueBlock* b = &methodQueue; b != nullptr; b = b->pNext) {
    // The bound matters: slots past iUsed may hold an innerMethod pointer that was never set.
    for (int i = 0; i < b->iUsed; ++i) {
      FreeInnerMethods(b->methods[i].innerMethod);
      b->methods[i].innerMethod = nullptr;
    }
  }
  // The first block is a member of the engine, so deleting starts at the second.
  MethodQueueBlock* b = methodQueue.pNext;
  while (b != nullptr) {
    MethodQueueBlock* next = b->pNext;
    delete b;
    b = next;
  }
  methodQueue.pNext = nullptr;
}

void QZWCOMMUNICATION::Log(int level, const char* format, ...) const {
  va_list args;
  va_start(args, format);
  CommEngineLogV(this, level, format, args);
  va_end(args);
}

// The schema is borrowed: the destructor does not delete it, so it must outlive its use here. When
// SetServer fails, config already points to the new schema and initialized keeps its earlier
// value.
int QZWCOMMUNICATION::Init(CommConfig* schema, const char* hostText, int portNumber, const char* name) {
  if (schema == nullptr || hostText == nullptr) {
    Log(QZWLOG_ERROR, "(0x%p): Param is NULL, init faild\n", (void*)this);
    return -1;
  }
  Log(QZWLOG_INFO, "(0x%p): qzwcomm init, pcIPDomain=[%s], port=[%d]\n", (void*)this, hostText, portNumber);
  config = schema;
  if (SetServer(hostText, portNumber, name) != 0) return -1;
  initialized = 1;
  return 0;
}

// The executor calls this with its own lock held, so the order is executor lock, then queueMutex;
// taking them the other way round could deadlock.
int QZWCOMMUNICATION::IsIdle() {
  // Cleared only under the lock by a pass that found no comm id held.
  if (mayHaveMethods.load(std::memory_order_acquire) == 0) return 1;
  UtilMutexHold hold(&queueMutex);
  int idle = 1;
  // The break below leaves only the inner loop, hence the test of idle here. Ids -1, 0, 7 in a
  // block give 0 at the third slot.
  for (MethodQueueBlock* b = &methodQueue; b != nullptr && idle != 0; b = b->pNext) {
    for (int i = 0; i < b->iUsed; ++i) {
      if (b->methods[i].iCommID > 0) {
        idle = 0;
        break;
      }
    }
  }
  return idle;
}

// Ids need to be above 0, or IsIdle would take a held slot for a free one.
int QZWCOMMUNICATION::GenCommID() { return (int)SequenceIdNext(QZCommIdGenerator()); }

// The generator stays the caller's, and null is accepted.
int QZWCOMMUNICATION::SetSequenceGenerator(SequenceIdGenerator* generator) {
  sequenceGenerator = generator;
  return 0;
}
