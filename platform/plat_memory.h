// Zeroing and copying large records so that the parts nobody writes take
// no memory. A record of many fixed-size blocks (a device's settings, most
// of them filled only when the user opens their page) is mostly zero: the
// whole pages of it that are zero are handed back to the system, which
// gives them back zero-filled on their first write. The bytes are exactly
// those of memset and memcpy; only the resident memory differs.
//
// For private memory of this process only (heap, stack, anonymous maps):
// never a file or shared mapping. Threads: as memset on the same bytes.
#pragma once
#include <stddef.h>

// memset(p, 0, n), the whole pages inside handed back.
void PlatMemoryZero(void* p, size_t n);
// memcpy(dst, src, n) of ranges that do not overlap, except that a whole
// page of dst whose bytes of src are all zero is handed back instead.
void PlatMemoryCopy(void* dst, const void* src, size_t n);
