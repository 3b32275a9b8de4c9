// Zeroing and copying with whole zero pages handed back (madvise).
#include "platform/plat_memory.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdint.h>

namespace {

size_t PageSize() {
  static const size_t size = [] {
    long s = sysconf(_SC_PAGESIZE);
    return s > 0 ? (size_t)s : (size_t)4096;
  }();
  return size;
}

// The whole pages inside [p, p + n): [*first, *last); both p + n when
// there is none.
void InnerPages(void* p, size_t n, uint8_t** first, uint8_t** last) {
  const uintptr_t page = PageSize();
  const uintptr_t begin = (uintptr_t)p, end = begin + n;
  const uintptr_t a = (begin + page - 1) & ~(page - 1), b = end & ~(page - 1);
  *first = (uint8_t*)(b > a ? a : end);
  *last = (uint8_t*)(b > a ? b : end);
}

// Zeroes [p, p + n) of whole pages: handed back, or written when the system
// refuses.
void DropPages(uint8_t* p, size_t n) {
  if (n == 0) return;
  if (madvise(p, n, MADV_DONTNEED) != 0) memset(p, 0, n);
}

bool AllZero(const uint8_t* p, size_t n) {
  // Eight bytes at a time, read as bytes (any alignment, no aliasing).
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
    uint64_t w;
    memcpy(&w, p + i, sizeof w);
    if (w != 0) return false;
  }
  for (; i < n; i++) {
    if (p[i] != 0) return false;
  }
  return true;
}

}  // namespace

void PlatMemoryZero(void* p, size_t n) {
  if (p == nullptr || n == 0) return;
  uint8_t *first, *last;
  InnerPages(p, n, &first, &last);
  uint8_t* begin = static_cast<uint8_t*>(p);
  memset(begin, 0, (size_t)(first - begin));
  DropPages(first, (size_t)(last - first));
  memset(last, 0, (size_t)(begin + n - last));
}

void PlatMemoryCopy(void* dst, const void* src, size_t n) {
  if (dst == nullptr || src == nullptr || n == 0) return;
  uint8_t *first, *last;
  InnerPages(dst, n, &first, &last);
  uint8_t* to = static_cast<uint8_t*>(dst);
  const uint8_t* from = static_cast<const uint8_t*>(src);
  memcpy(to, from, (size_t)(first - to));
  const size_t page = PageSize();
  // Runs of pages whose source is zero are handed back together.
  uint8_t* zeroRun = first;
  for (uint8_t* at = first; at < last; at += page) {
    const uint8_t* s = from + (at - to);
    if (AllZero(s, page)) continue;
    DropPages(zeroRun, (size_t)(at - zeroRun));
    memcpy(at, s, page);
    zeroRun = at + page;
  }
  DropPages(zeroRun, (size_t)(last - zeroRun));
  memcpy(last, from + (last - to), (size_t)(to + n - last));
}
