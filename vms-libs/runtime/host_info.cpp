/*
 * Resolves host names through a linked list of cached entries. A blocking lookup tries the cache
 * under the lock, drops the lock for the resolver call, then locks again and finds the entry
 * afresh to store the result. A non-blocking lookup runs that same blocking lookup on another
 * thread and learns the outcome from the entry's state, which callers poll. After a failed
 * connect, GetNextHostInfo steps through the stored addresses, while MarkHostInfo records which
 * address worked or failed. Entries are not unlinked while a resolver thread runs, so StartResolve
 * may use its entry again after an unlock.
 */
#include "vms-libs/runtime/host_info.h"

#include <stdlib.h>
#include <string.h>

#include "platform/plat_clock.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_thread.h"

namespace {

// Equals the size of QZHostEntry::name, so a name that NameOk accepts is stored whole and Find's
// exact compare matches it again. A name of 127 characters fits with its null.
const size_t kHostNameMax = 128;

int SystemResolver(const char* host, const char* service, PlatSockAddr* out, int max, void*) {
  return PlatSocketResolve(host, service, PLAT_AF_INET, out, max);
}

// Holds the thread's own copies, since the caller's texts may be gone by the time it runs. A
// started thread frees the request; StartResolve frees it when the start fails.
struct ResolveRequest {
  char name[kHostNameMax];
  char* service;
};

bool NameOk(const char* host) { return host && strlen(host) < kHostNameMax; }

}  // namespace

QZHostInfo& QZHostInfo::Instance() {
  static QZHostInfo instance;
  return instance;
}

QZHostInfo::QZHostInfo()
    : entries(nullptr),
      reserved(nullptr),
      reservedValue(0),
      resolver(SystemResolver),
      resolverContext(nullptr),
      runningThreads(0) {
  UtilMutexCreate(&mutex);
}

QZHostInfo::~QZHostInfo() {
  // A resolver thread still running at exit keeps using the list: leave it
  // to the process's end rather than free it under the thread.
  bool busy;
  QZHostEntry* e;
  {
    UtilMutexHold hold(&mutex);
    busy = runningThreads > 0;
    e = busy ? nullptr : entries;
    if (!busy) entries = nullptr;
  }
  // The mutex is left alive as well, because the thread still locks it to store its result and to
  // count itself out.
  if (busy) return;
  while (e) {
    QZHostEntry* next = e->next;
    delete e;
    e = next;
  }
  UtilMutexDestroy(&mutex);
}

void QZHostInfo::SetResolver(HostResolverFn fn, void* context) {
  UtilMutexHold lock(&mutex);
  // Function and context change together under the lock, and GetHostInfo copies both under the
  // same lock, so a lookup never mixes an old function with a new context. A lookup already past
  // that copy still uses the old pair, so the old context must outlive it.
  resolver = fn ? fn : SystemResolver;
  resolverContext = fn ? context : nullptr;
}

// Needs the lock. The compare is case-sensitive, so two spellings of a host get two entries.
// Without a match outPrevious is the last entry, or null for an empty list.
QZHostEntry* QZHostInfo::Find(const char* host, QZHostEntry** outPrevious) {
  QZHostEntry* prev = nullptr;
  for (QZHostEntry* e = entries; e; prev = e, e = e->next) {
    if (strcmp(e->name, host) == 0) {
      if (outPrevious) *outPrevious = prev;
      return e;
    }
  }
  if (outPrevious) *outPrevious = prev;
  return nullptr;
}

QZHostEntry* QZHostInfo::Append(const char* host) {
  QZHostEntry* e = new QZHostEntry;
  // The zeroed expiry and addressCount make IsValid refuse the entry until a resolution fills it.
  // Callers hold the lock and have already searched for the name, which keeps names unique in the
  // list.
  memset(e, 0, sizeof(*e));
  UtilCopyText(e->name, sizeof(e->name), host);
  for (QZHostAddress& a : e->addresses) a.family = 1;
  e->lastGoodFamily = 1;
  e->state = -3;
  QZHostEntry** tail = &entries;
  while (*tail) tail = &(*tail)->next;
  *tail = e;
  return e;
}

bool QZHostInfo::IsValid(const QZHostEntry* e, uint64_t now) const {
  // An address emptied by a failed connect is never handed out again.
  return now < e->expiry && e->currentIndex >= 0 && e->currentIndex < e->addressCount &&
         e->addresses[e->currentIndex].text[0] != '\0';
}

int QZHostInfo::FindCached(const char* host, QZHostEntry** outEntry, QZHostEntry** outPrevious) {
  QZHostEntry* prev = nullptr;
  QZHostEntry* e = Find(host, &prev);
  // Set before the validity test, so a caller gets a stale entry too and can refill it instead of
  // appending a second one.
  if (outEntry) *outEntry = e;
  if (outPrevious) *outPrevious = prev;
  if (!e || !IsValid(e, PlatClockMonotonicMs())) return RT_ERROR;
  const QZHostAddress& a = e->addresses[e->currentIndex];
  QZWLog(QZWLOG_MOD_HOST_CACHE, QZWLOG_INFO, "QZHostInfo getaddrinfo from cache, (%s -> %s), Version:%d\n", host, a.text,
         a.family);
  e->state = 0;
  return 0;
}

void QZHostInfo::CopyCurrent(const QZHostEntry* entry, char* outAddress, int* outFamily) {
  if (!entry) return;
  int i = entry->currentIndex;
  // A spent entry's index may lie past the array; it then falls back to slot 0. Validity is not
  // checked here but left to the callers.
  if (i < 0 || i >= QZ_HOST_MAX_ADDRESSES) i = 0;
  if (outAddress) UtilCopyText(outAddress, 48, entry->addresses[i].text);
  if (outFamily) *outFamily = entry->addresses[i].family;
}

int QZHostInfo::GetHostInfo(const char* host, const char* service, char* outAddress,
                            int* outFamily) {
  if (!NameOk(host)) return RT_ERROR;
  HostResolverFn fn;
  void* ctx;
  {
    UtilMutexHold lock(&mutex);
    QZHostEntry* e = nullptr;
    if (FindCached(host, &e, nullptr) == 0) {
      CopyCurrent(e, outAddress, outFamily);
      return 0;
    }
    fn = resolver;
    ctx = resolverContext;
  }

  PlatSockAddr found[QZ_HOST_MAX_ADDRESSES];
  int n = fn(host, service, found, QZ_HOST_MAX_ADDRESSES, ctx);
  // Keeps the loop below inside found should a resolver report more than it was asked for.
  if (n > QZ_HOST_MAX_ADDRESSES) n = QZ_HOST_MAX_ADDRESSES;

  UtilMutexHold lock(&mutex);
  QZHostEntry* e = nullptr;
  FindCached(host, &e, nullptr);  // logs a hit made meanwhile; replaced all the same
  // Read after the resolver returns, so the time it took does not shorten the entry's life.
  uint64_t now = PlatClockMonotonicMs();
  if (n <= 0) {
    if (e && e->lastGoodAddress[0]) {
      QZWLog(QZWLOG_MOD_HOST_CACHE, QZWLOG_INFO, "QZHostInfo getaddrinfo error, use last valid address, (%s -> %s), Version:%d\n",
             host, e->lastGoodAddress, e->lastGoodFamily);
      // The last good address becomes the entry's single address for a full QZ_HOST_TTL_MS, so
      // lookups in that time are served from the cache and do not ask the failing resolver again.
      e->addressCount = 1;
      e->currentIndex = 0;
      UtilCopyText(e->addresses[0].text, sizeof(e->addresses[0].text), e->lastGoodAddress);
      e->addresses[0].family = e->lastGoodFamily;
      e->expiry = now + QZ_HOST_TTL_MS;
      e->state = 0;
      CopyCurrent(e, outAddress, outFamily);
      return 0;
    }
    QZWLog(QZWLOG_MOD_HOST_CACHE, QZWLOG_ERROR, "QZHostInfo getaddrinfo error, %s, %d\n", host, -1);
    // Leaves the failure for the next GetHostInfoAsync call to report. A host that has no entry
    // yet does not get one here.
    if (e) e->state = -1;
    return RT_ERROR;
  }
  if (!e) e = Append(host);
  e->addressCount = 0;
  e->currentIndex = 0;
  e->expiry = now + QZ_HOST_TTL_MS;
  for (int i = 0; i < n; ++i) {
    // The slot is taken by addressCount, not by i, so an address that cannot be turned into text
    // leaves no gap: if the second of three fails, the third lands in slot 1.
    QZHostAddress& a = e->addresses[e->addressCount];
    if (found[i].family == PLAT_AF_INET6) {
      if (!InetNtop(PLAT_AF_INET6, found[i].addr, a.text, sizeof(a.text))) continue;
      a.family = 2;
    } else {
      if (!InetNtop(PLAT_AF_INET, found[i].addr, a.text, sizeof(a.text))) continue;
      a.family = 1;
    }
    QZWLog(QZWLOG_MOD_HOST_CACHE, QZWLOG_INFO, "QZHostInfo getaddrinfo (%s -> %s(%d))[%d]\n", host, a.text, a.family,
           e->addressCount);
    e->addressCount++;
  }
  e->state = 0;
  CopyCurrent(e, outAddress, outFamily);
  return 0;
}

int QZHostInfo::StartResolve(QZHostEntry* entry, const char* host, const char* service) {
  // Called with the lock held; releases it on every path.
  entry->state = -2;
  ResolveRequest* req = static_cast<ResolveRequest*>(calloc(1, sizeof(ResolveRequest)));
  UtilThread* thread = static_cast<UtilThread*>(calloc(1, sizeof(UtilThread)));
  if (req) {
    UtilCopyText(req->name, sizeof(req->name), host);
    req->service = service ? strdup(service) : nullptr;
  }
  bool ok = req && thread && (!service || req->service);
  // Without a thread the entry must not stay "resolving" with nobody
  // resolving.
  if (ok) {
    // Counted before the unlock and the start, so the destructor cannot miss the thread and a
    // quick thread cannot decrement first. With state already -2, other callers get RT_PENDING
    // rather than start a second thread.
    runningThreads++;
    UtilMutexUnlock(&mutex);
    if (UtilThreadStart(&QZHostInfo::ResolveThread, req, 1, thread) == 0) return RT_PENDING;
    UtilMutexHold hold(&mutex);
    runningThreads--;
    entry->state = -3;
  } else {
    entry->state = -3;
    UtilMutexUnlock(&mutex);
  }
  if (req) free(req->service);
  free(req);
  free(thread);
  return RT_ERROR;
}

int64_t QZHostInfo::ResolveThread(void* p) {
  ResolveRequest* req = static_cast<ResolveRequest*>(p);
  QZHostInfo& self = Instance();
  QZWLog(QZWLOG_MOD_HOST_CACHE, QZWLOG_INFO, "QZHostInfo GetHostInfoAsyncFunc start! [%s]\n", req->name);
  // The outputs are null because the result travels through the entry: GetHostInfo leaves state 0
  // with addresses, or -1.
  self.GetHostInfo(req->name, req->service, nullptr, nullptr);
  QZWLog(QZWLOG_MOD_HOST_CACHE, QZWLOG_INFO, "QZHostInfo GetHostInfoAsyncFunc end! [%s]\n", req->name);
  free(req->service);
  free(req);
  UtilMutexHold hold(&self.mutex);
  self.runningThreads--;
  return 0;
}

int QZHostInfo::GetHostInfoAsync(const char* host, const char* service, char* outAddress,
                                 int* outFamily) {
  if (!NameOk(host)) return RT_ERROR;
  // StartResolve releases the lock on each of its paths.
  if (UtilMutexLock(&mutex) != 0) return RT_ERROR;
  QZHostEntry* e = Find(host, nullptr);
  if (!e) return StartResolve(Append(host), host, service);
  switch (e->state) {
    case -3:
      return StartResolve(e, host, service);
    case -1:
      // Back to idle, so the failure is reported once and the next call starts a new resolution.
      e->state = -3;
      UtilMutexUnlock(&mutex);
      return RT_ERROR;
    case -2:
      UtilMutexUnlock(&mutex);
      return RT_PENDING;
    default:
      break;
  }
  // State 0 alone is not enough: the addresses may have expired, been used up by GetNextHostInfo
  // or been emptied by MarkHostInfo.
  if (!IsValid(e, PlatClockMonotonicMs())) return StartResolve(e, host, service);
  CopyCurrent(e, outAddress, outFamily);
  char text[48];
  // Copied under the lock for the log call below, which runs after the unlock, when another thread
  // may already change the entry.
  CopyCurrent(e, text, nullptr);
  int count = e->addressCount, index = e->currentIndex;
  UtilMutexUnlock(&mutex);
  QZWLog(QZWLOG_MOD_HOST_CACHE, QZWLOG_INFO,
         "QZHostInfo getaddrinfo async in cache, (%s -> %s), iAddrListNum: %d, iCurrentIndex: %d\n",
         host, text, count, index);
  return 0;
}

int QZHostInfo::GetNextHostInfo(const char* host, char* outAddress, int* outFamily) {
  if (!host || !outAddress) return RT_ERROR;
  UtilMutexHold lock(&mutex);
  QZHostEntry* e = Find(host, nullptr);
  if (!e) return RT_ERROR;
  // With three addresses and index 0, calls give slots 1 and 2; the next one finds index 3, sets
  // addressCount to 0 and fails, so the following lookup resolves again. Expiry is not checked
  // here.
  e->currentIndex += 1;
  if (e->currentIndex > 0 && e->currentIndex < e->addressCount) {
    const QZHostAddress& a = e->addresses[e->currentIndex];
    QZWLog(QZWLOG_MOD_HOST_CACHE, QZWLOG_INFO, "QZHostInfo GetNextHostInfo %s -> %s, Version:%d\n", host, a.text,
           a.family);
    CopyCurrent(e, outAddress, outFamily);
    return 0;
  }
  e->addressCount = 0;
  return RT_ERROR;
}

int QZHostInfo::MarkHostInfo(const char* host, const char* address, int ok) {
  if (!host || !*host || !address || !*address) return RT_ERROR;
  UtilMutexHold lock(&mutex);
  QZHostEntry* e = Find(host, nullptr);
  if (!e) return RT_ERROR;
  if (ok) {
    if (strcmp(e->lastGoodAddress, address) != 0)
      UtilCopyText(e->lastGoodAddress, sizeof(e->lastGoodAddress), address);
    return 0;
  }
  // A failed address must not come back as the fallback for a failing resolver. Emptying slot 0
  // makes IsValid refuse the entry while currentIndex is 0, so the next lookup resolves again.
  if (strcmp(e->lastGoodAddress, address) == 0) e->lastGoodAddress[0] = '\0';
  if (e->addressCount > 0 && strcmp(e->addresses[0].text, address) == 0)
    e->addresses[0].text[0] = '\0';
  return 0;
}

int QZHostInfo::IsReady() { return reserved ? 0 : -1; }
int QZHostInfo::IsReadyFor(int flag) { return (reserved && flag) ? 0 : -1; }
int QZHostInfo::Sync() {
  if (!reserved) return RT_ERROR;
  UtilMutexHold hold(&mutex);
  return 0;
}
int QZHostInfo::Noop() { return 0; }

int GetHostInfo(const char* host, const char* service, char* outAddress, int* outFamily) {
  return QZHostInfo::Instance().GetHostInfo(host, service, outAddress, outFamily);
}
int GetHostInfoAsync(const char* host, const char* service, char* outAddress, int* outFamily) {
  return QZHostInfo::Instance().GetHostInfoAsync(host, service, outAddress, outFamily);
}
int GetNextHostInfo(const char* host, char* outAddress, int* outFamily) {
  return QZHostInfo::Instance().GetNextHostInfo(host, outAddress, outFamily);
}
// The address is compared as text with the cached form, so pass back the text that a lookup
// returned.
int MarkHostInfo(const char* host, const char* address, int ok) {
  return QZHostInfo::Instance().MarkHostInfo(host, address, ok);
}
