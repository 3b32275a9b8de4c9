// ClientPool: the HTTP or HTTPS clients through which one comm engine sends
// its comms. A comm in flight holds one client from the moment its request
// is built until its result is posted; idle HTTPS clients keep their
// connection for 20 s after their last use so consecutive comms reuse it.
//
// Threads: the comm executor drives the clients (Get, Expire, the client's
// own steps); request threads may recycle a client (a cancelled comm) and
// reset the connections (a change of server or connectivity). The flags and
// times are guarded by the pool's lock. A client object is only ever closed
// on the driving thread: ResetConnections marks the reset and the next
// ExpireClients or GetAvaliableClient carries it out, lent-out clients
// included, so no client is closed under a step that is using it.
//
// Clients are made on first use: a pool of 128 plain HTTP clients costs
// nothing until comms run in parallel.
//
// Expiry times are milliseconds of the monotonic clock (platform/plat_clock.h),
// so a change of the wall clock neither drops nor keeps connections.
#pragma once
#include <stdint.h>

#include <atomic>

#include "vms-libs/util/util_mutex.h"

class QZ_HTTPCLIENT;

enum {
  CLIENT_POOL_TYPE_HTTP = 0,
  CLIENT_POOL_TYPE_HTTPS = 1,
};

#define CLIENT_POOL_IDLE_MS 20000

class ClientPool {
 public:
  ClientPool();
  ~ClientPool();
  ClientPool(const ClientPool&) = delete;
  ClientPool& operator=(const ClientPool&) = delete;

  // type 0 HTTP, 1 HTTPS; count >= 1. -1 when already made, for another
  // type or a count below 1.
  int Init(int type, int count);
  int SetExpiryEnabled(int flag);
  int IsExpiryEnabled();
  // The first free client, marked busy; null when all are busy, the pool is
  // not made or a client cannot be made.
  QZ_HTTPCLIENT* GetAvaliableClient();
  int HasAvaliableClient();
  // 0 (also for null), -1 for a client of another pool.
  int RecycleClient(QZ_HTTPCLIENT* client);
  int ExpireClients();
  void ResetConnections();
  // Moves the idle clients of from whose connections are still kept (their
  // idle time not over, no reset pending) into slots of this pool that hold
  // no client yet, each with its expiry time, so that a request object made
  // anew for the same server goes on over the connections of the one it
  // replaces. Both pools keep connections (expiry on, same type); from must
  // no longer be driven (its engine unregistered). The number moved.
  int AdoptIdleClients(ClientPool* from);
  int SetLogLevel(int level);

  int GetPoolSize() const { return iPoolSize; }
  int GetClientType() const { return iClientType; }
  // Index of a client of this pool, -1 otherwise.
  int IndexOf(const QZ_HTTPCLIENT* client) const;
  int IsBusy(int index);
  int BusyCount();

  int32_t iExpiryEnabled;
  int32_t iPoolSize;
  int32_t iClientType;
  int32_t* piBusy;
  QZ_HTTPCLIENT** pClients;  // made on first lend
  int64_t* pllExpiry;  // monotonic ms, 0 for none
  int32_t iLogLevel;

 private:
  int64_t NowMs() const;
  void ApplyPendingReset();  // driving thread only; takes the lock itself
  void Log(int level, const char* format, ...) const;

  UtilMutex lock_;
  std::atomic<int> resetPending_;
};
