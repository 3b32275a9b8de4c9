// QZHostInfo: the process-wide cache of resolved host names.
//
// Keeps up to 10 IPv4 addresses per host for 300 s, the address in use, and
// the last address that connected (served when the resolver fails). Clients
// move to a host's next address after a failed connect. Lookups may run on
// a detached background thread so that a non-blocking client never waits
// for DNS. Any thread may call; one mutex guards the list and every entry
// and is never held during the resolver call. Entries live until exit.
//
// Expiry runs on the monotonic clock (platform/plat_clock.h), so a change
// of the wall clock neither keeps stale addresses nor drops fresh ones.
//
// Address families of the outputs: 1 IPv4, 2 IPv6. Address outputs take 48
// bytes. Host names of 128 characters or more are refused.
#pragma once
#include <stdint.h>

#include "platform/plat_socket.h"
#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/util/util_mutex.h"

// Resolver seam: fills up to max addresses for host/service, returns the
// count (0: no address) or -1 on failure. The default is getaddrinfo for
// IPv4 stream addresses (PlatSocketResolve).
typedef int (*HostResolverFn)(const char* host, const char* service, PlatSockAddr* out, int max,
                              void* context);

#define QZ_HOST_MAX_ADDRESSES 10
#define QZ_HOST_TTL_MS 300000

struct QZHostAddress {
  char text[48];
  int32_t family;  // 1 IPv4, 2 IPv6
};

struct QZHostEntry {
  char name[128];
  int32_t addressCount;  // 0: spent, the next lookup resolves again
  int32_t currentIndex;
  QZHostAddress addresses[QZ_HOST_MAX_ADDRESSES];
  char lastGoodAddress[48];
  int32_t lastGoodFamily;
  int32_t state;    // -3 idle, -2 resolving, -1 failed (not yet reported), 0 resolved
  uint64_t expiry;  // monotonic ms after which the addresses are stale
  QZHostEntry* next;
};

class QZHostInfo {
 public:
  static QZHostInfo& Instance();

  // Blocking lookup: 0 or -1. Outputs may be null.
  int GetHostInfo(const char* host, const char* service, char* outAddress, int* outFamily);
  // 0 with the address, RT_PENDING while a background resolution runs (call
  // again), RT_ERROR when the last resolution failed (reported once).
  int GetHostInfoAsync(const char* host, const char* service, char* outAddress, int* outFamily);
  // The host's next cached address (0), or -1 when there is none (the entry
  // is then spent).
  int GetNextHostInfo(const char* host, char* outAddress, int* outFamily);
  // Records whether address worked for host; -1 for empty texts or an
  // unknown host.
  int MarkHostInfo(const char* host, const char* address, int ok);
  // Called with the cache's lock held (by the lookups): 0 with the valid
  // cached entry (logged as a cache hit, state set to 0), else -1.
  int FindCached(const char* host, QZHostEntry** outEntry, QZHostEntry** outPrevious);
  void CopyCurrent(const QZHostEntry* entry, char* outAddress, int* outFamily);

  int IsReady();
  int IsReadyFor(int flag);
  int Sync();
  int Noop();

  // Test seam: null restores the system resolver.
  void SetResolver(HostResolverFn resolver, void* context);

  ~QZHostInfo();

 private:
  QZHostInfo();
  QZHostEntry* Find(const char* host, QZHostEntry** outPrevious);
  QZHostEntry* Append(const char* host);
  bool IsValid(const QZHostEntry* e, uint64_t now) const;
  int StartResolve(QZHostEntry* entry, const char* host, const char* service);
  static int64_t ResolveThread(void* request);

  QZHostEntry* entries;
  UtilMutex mutex;
  void* reserved;
  [[maybe_unused]] int32_t reservedValue;
  HostResolverFn resolver;
  void* resolverContext;
  int32_t runningThreads;  // detached resolver threads still running
};

// Free functions that forward to QZHostInfo::Instance().
int GetHostInfo(const char* host, const char* service, char* outAddress, int* outFamily);
int GetHostInfoAsync(const char* host, const char* service, char* outAddress, int* outFamily);
int GetNextHostInfo(const char* host, char* outAddress, int* outFamily);
int MarkHostInfo(const char* host, const char* address, int ok);
