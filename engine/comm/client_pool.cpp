/*
 * Lends HTTP or HTTPS clients from a fixed number of slots, creating a client when an empty slot
 * is picked. The busy marks, client pointers and idle deadlines are parallel arrays that share one
 * slot index and are guarded by lock_. After Init, a caller borrows with GetAvaliableClient and
 * hands the client back through RecycleClient; the pool stays the owner throughout. With expiry
 * on, ExpireClients closes connections left idle but keeps the client objects for reuse.
 */
#include "engine/comm/client_pool.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "platform/plat_clock.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/qzwlog.h"

// A size of -1 marks a pool that Init has not set up; the slot loops then run zero times, so a
// call before Init finds no client.
ClientPool::ClientPool()
    : iExpiryEnabled(0),
      iPoolSize(-1),
      iClientType(0),
      piBusy(nullptr),
      pClients(nullptr),
      pllExpiry(nullptr),
      iLogLevel(0),
      lock_(),
      resetPending_(0) {
  UtilMutexCreate(&lock_);
}

// Lent clients are deleted too, so borrowers must be finished by then.
ClientPool::~ClientPool() {
  if (pClients != nullptr) {
    for (int i = 0; i < iPoolSize; ++i) delete pClients[i];
  }
  free(pClients);
  free(piBusy);
  free(pllExpiry);
  UtilMutexDestroy(&lock_);
}

void ClientPool::Log(int level, const char* format, ...) const {
  // Level 3 lines need a pool level above 2, level 2 lines one above 1.
  if (iLogLevel <= level - 1) return;
  va_list args;
  va_start(args, format);
  QZWLogV(QZWLOG_MOD_COMM, level, format, args);
  va_end(args);
}

int64_t ClientPool::NowMs() const { return (int64_t)PlatClockMonotonicMs(); }

int ClientPool::Init(int type, int count) {
  UtilMutexHold hold(&lock_);
  if (iPoolSize >= 0) {
    Log(QZWLOG_ERROR, "(0x%p): ClientPool is inited, int failed, current type = %d, size = %d\n", (const void*)this,
        iClientType, iPoolSize);
    return -1;
  }
  if (type != CLIENT_POOL_TYPE_HTTP && type != CLIENT_POOL_TYPE_HTTPS) {
    Log(QZWLOG_ERROR, "(0x%p): ClientPool not support client type\n", (const void*)this);
    return -1;
  }
  if (count < 1) return -1;
  piBusy = (int32_t*)calloc((size_t)count, sizeof(int32_t));
  pClients = (QZ_HTTPCLIENT**)calloc((size_t)count, sizeof(QZ_HTTPCLIENT*));
  if (piBusy == nullptr || pClients == nullptr) {
    free(piBusy);
    free(pClients);
    piBusy = nullptr;
    pClients = nullptr;
    return -1;
  }
  iClientType = type;
  iPoolSize = count;
  // Covers expiry switched on before Init; SetExpiryEnabled allocates the array when the order is
  // the other way round.
  if (iExpiryEnabled != 0 && pllExpiry == nullptr) {
    pllExpiry = (int64_t*)calloc((size_t)count, sizeof(int64_t));
  }
  return 0;
}

// Switching off discards the deadlines. Switched on again they start at 0, which ExpireClients
// skips, so an idle connection gets a deadline only when its client is next lent.
int ClientPool::SetExpiryEnabled(int flag) {
  UtilMutexHold hold(&lock_);
  iExpiryEnabled = flag;
  if (flag != 0) {
    if (iPoolSize > 0 && pllExpiry == nullptr) pllExpiry = (int64_t*)calloc((size_t)iPoolSize, sizeof(int64_t));
  } else {
    free(pllExpiry);
    pllExpiry = nullptr;
  }
  return 0;
}

int ClientPool::IsExpiryEnabled() {
  UtilMutexHold hold(&lock_);
  int on = iExpiryEnabled;
  return on;
}

void ClientPool::ApplyPendingReset() {
  // exchange takes the request and clears it in one step, so of several threads arriving together
  // one does the closing.
  if (resetPending_.exchange(0) == 0) return;
  UtilMutexHold hold(&lock_);
  if (iExpiryEnabled != 0 && iPoolSize > 0) {
    for (int i = 0; i < iPoolSize; ++i) {
      if (pClients[i] != nullptr) pClients[i]->Close();
      if (pllExpiry != nullptr) pllExpiry[i] = 0;
    }
  }
}

QZ_HTTPCLIENT* ClientPool::GetAvaliableClient() {
  ApplyPendingReset();
  UtilMutexHold hold(&lock_);
  QZ_HTTPCLIENT* client = nullptr;
  for (int i = 0; i < iPoolSize; ++i) {
    if (piBusy[i] != 0) continue;
    if (pClients[i] == nullptr) {
      if (iClientType == CLIENT_POOL_TYPE_HTTPS) {
        pClients[i] = new (std::nothrow) QZ_HTTPSCLIENT();
      } else {
        pClients[i] = new (std::nothrow) QZ_HTTPCLIENT();
      }
      // The slot is not marked busy yet, so a failed allocation leaves it free for a later try.
      if (pClients[i] == nullptr) break;
    }
    piBusy[i] = 1;
    if (iExpiryEnabled != 0 && pllExpiry != nullptr) pllExpiry[i] = NowMs() + CLIENT_POOL_IDLE_MS;
    client = pClients[i];
    Log(QZWLOG_INFO, "(0x%p): ClientPool GetAvaliableClient in %d, %p\n", (const void*)this, i, (void*)client);
    break;
  }
  return client;
}

int ClientPool::HasAvaliableClient() {
  UtilMutexHold hold(&lock_);
  int any = 0;
  for (int i = 0; i < iPoolSize; ++i) {
    if (piBusy[i] == 0) {
      any = 1;
      break;
    }
  }
  if (any == 0) Log(QZWLOG_INFO, "(0x%p): HasAvaliableClient iPoolSize %d\n", (const void*)this, iPoolSize);
  return any;
}

int ClientPool::IndexOf(const QZ_HTTPCLIENT* client) const {
  // Without the null test a null client would match the first empty slot. The lock is not taken
  // here; RecycleClient already holds it.
  if (client == nullptr || pClients == nullptr) return -1;
  for (int i = 0; i < iPoolSize; ++i) {
    if (pClients[i] == client) return i;
  }
  return -1;
}

int ClientPool::RecycleClient(QZ_HTTPCLIENT* client) {
  if (client == nullptr) return 0;
  UtilMutexHold hold(&lock_);
  int i = IndexOf(client);
  if (i < 0) {
    Log(QZWLOG_ERROR, "(0x%p): ClientPool can not recycle %p\n", (const void*)this, (void*)client);
    return -1;
  }
  if (iExpiryEnabled != 0 && pllExpiry != nullptr) pllExpiry[i] = NowMs() + CLIENT_POOL_IDLE_MS;
  piBusy[i] = 0;
  Log(QZWLOG_INFO, "(0x%p): ClientPool recycle in %d, %p\n", (const void*)this, i, (void*)client);
  return 0;
}

int ClientPool::ExpireClients() {
  ApplyPendingReset();
  UtilMutexHold hold(&lock_);
  if (iExpiryEnabled != 0 && pllExpiry != nullptr) {
    int64_t now = NowMs();
    for (int i = 0; i < iPoolSize; ++i) {
      // A deadline of 5000 is skipped at 4999 and acted on at 5000; 0 means nothing to expire.
      if (piBusy[i] != 0 || pllExpiry[i] == 0 || pllExpiry[i] > now) continue;
      if (pClients[i] != nullptr) pClients[i]->Close();
      pllExpiry[i] = 0;
      Log(QZWLOG_INFO, "(0x%p): ClientPool expire %d, %p\n", (const void*)this, i, (void*)pClients[i]);
    }
  }
  return 0;
}

void ClientPool::ResetConnections() {
  int on = 0;
  {
    UtilMutexHold hold(&lock_);
    on = iExpiryEnabled;
    if (on != 0) Log(QZWLOG_INFO, "(0x%p): ClientPool connectivity changed\n", (const void*)this);
  }
  // Only a flag is set; the closing is done by the next call that runs ApplyPendingReset, on that
  // caller's thread.
  if (on != 0) resetPending_.store(1);
}

int ClientPool::AdoptIdleClients(ClientPool* from) {
  if (from == nullptr || from == this) return 0;
  // A pending reset says the kept connections are stale: nothing to take.
  if (from->resetPending_.load() != 0) return 0;
  // Run first, since a reset still pending here would later close the connections just adopted.
  ApplyPendingReset();
  // Only this call holds two pools' locks, always the giver's first.
  UtilMutexHold give(&from->lock_);
  UtilMutexHold take(&lock_);
  if (iExpiryEnabled == 0 || from->iExpiryEnabled == 0 || iClientType != from->iClientType || pClients == nullptr ||
      from->pClients == nullptr || pllExpiry == nullptr || from->pllExpiry == nullptr) {
    return 0;
  }
  int64_t now = NowMs();
  int moved = 0;
  int slot = 0;
  // slot only moves forward. With live idle clients in giver slots 0 and 2, and a taker of two
  // slots whose slot 0 is filled, client 0 lands in slot 1, then slot reaches 2 and the loop
  // stops: 1 is returned and the giver keeps client 2.
  for (int i = 0; i < from->iPoolSize; ++i) {
    if (from->pClients[i] == nullptr || from->piBusy[i] != 0 || from->pllExpiry[i] <= now) continue;
    while (slot < iPoolSize && (pClients[slot] != nullptr || piBusy[slot] != 0)) ++slot;
    if (slot >= iPoolSize) break;
    pClients[slot] = from->pClients[i];
    // The deadline moves along, so changing pools does not lengthen the idle time.
    pllExpiry[slot] = from->pllExpiry[i];
    // The giver must forget the client, or both destructors would delete it.
    from->pClients[i] = nullptr;
    from->pllExpiry[i] = 0;
    Log(QZWLOG_INFO, "(0x%p): ClientPool adopt %d from %p, %p\n", (const void*)this, slot, (const void*)from,
        (void*)pClients[slot]);
    ++moved;
  }
  return moved;
}

int ClientPool::SetLogLevel(int level) {
  iLogLevel = level;
  return 0;
}

int ClientPool::IsBusy(int index) {
  UtilMutexHold hold(&lock_);
  // An index out of range, or any index before Init, reads as not busy.
  int busy = (index >= 0 && index < iPoolSize) ? piBusy[index] : 0;
  return busy;
}

int ClientPool::BusyCount() {
  UtilMutexHold hold(&lock_);
  int n = 0;
  for (int i = 0; i < iPoolSize; ++i) n += piBusy[i] != 0 ? 1 : 0;
  return n;
}
