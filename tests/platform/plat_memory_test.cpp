#include <gtest/gtest.h>

#include "platform/plat_memory.h"

#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace {

// A private map of pages, each page's bytes set to a mark of its own.
struct Pages {
  explicit Pages(size_t count) : size(count * (size_t)sysconf(_SC_PAGESIZE)) {
    base = static_cast<uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~Pages() {
    if (base != MAP_FAILED) munmap(base, size);
  }
  // Resident pages among [first, first + count).
  int Resident(size_t first, size_t count) const {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> in(count);
    if (mincore(base + first * page, count * page, in.data()) != 0) return -1;
    int n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
  }
  size_t size;
  uint8_t* base;
};

struct Range {
  const char* what;
  size_t offset, length;  // in bytes, from the map's start
};

const size_t kPage = 4096;
const Range kRanges[] = {
    {"inside one page", 100, 200},
    {"one whole page", kPage, kPage},
    {"across pages, unaligned at both ends", 123, 5 * kPage + 77},
    {"aligned start, unaligned end", 2 * kPage, 3 * kPage + 1},
    {"nothing", 50, 0},
};

TEST(PlatMemory, ZeroWritesExactlyTheRange) {
  if ((size_t)sysconf(_SC_PAGESIZE) != kPage) GTEST_SKIP() << "pages of another size";
  for (const Range& r : kRanges) {
    Pages map(8);
    ASSERT_NE(map.base, MAP_FAILED);
    memset(map.base, 0x5A, map.size);
    std::vector<uint8_t> want(map.base, map.base + map.size);
    memset(want.data() + r.offset, 0, r.length);
    PlatMemoryZero(map.base + r.offset, r.length);
    EXPECT_EQ(0, memcmp(want.data(), map.base, map.size)) << r.what;
  }
}

TEST(PlatMemory, CopyGivesTheBytesOfMemcpy) {
  if ((size_t)sysconf(_SC_PAGESIZE) != kPage) GTEST_SKIP() << "pages of another size";
  for (const Range& r : kRanges) {
    // Source pages alternately zero and marked, one zero page with a single
    // byte set at its end; the target full of another mark.
    std::vector<uint8_t> source(8 * kPage, 0);
    for (size_t p = 0; p < 8; p += 2) memset(source.data() + p * kPage, 0x11 + (int)p, kPage);
    source[6 * kPage - 1] = 0x77;
    for (int shift : {0, 3}) {  // a source aligned to the target and one that is not
      Pages map(8);
      ASSERT_NE(map.base, MAP_FAILED);
      memset(map.base, 0xC3, map.size);
      std::vector<uint8_t> want(map.base, map.base + map.size);
      const size_t length = r.length > (size_t)shift ? r.length - shift : 0;
      memcpy(want.data() + r.offset, source.data() + r.offset + shift, length);
      PlatMemoryCopy(map.base + r.offset, source.data() + r.offset + shift, length);
      EXPECT_EQ(0, memcmp(want.data(), map.base, map.size)) << r.what << ", source shifted by " << shift;
    }
  }
}

// The point of both: whole zero pages are not kept written.
TEST(PlatMemory, WholeZeroPagesAreHandedBack) {
  if ((size_t)sysconf(_SC_PAGESIZE) != kPage) GTEST_SKIP() << "pages of another size";
  Pages map(8);
  ASSERT_NE(map.base, MAP_FAILED);
  memset(map.base, 0x5A, map.size);
  ASSERT_EQ(8, map.Resident(0, 8));
  PlatMemoryZero(map.base + 10, 5 * kPage);  // pages 1 to 4 whole
  EXPECT_EQ(0, map.Resident(1, 4));
  EXPECT_EQ(1, map.Resident(0, 1));
  EXPECT_EQ(1, map.Resident(5, 1));

  Pages target(8);
  ASSERT_NE(target.base, MAP_FAILED);
  memset(target.base, 0x5A, target.size);
  std::vector<uint8_t> source(8 * kPage, 0);
  memset(source.data() + 3 * kPage, 1, kPage);
  PlatMemoryCopy(target.base, source.data(), target.size);
  EXPECT_EQ(1, target.Resident(0, 8));
  EXPECT_EQ(1, target.Resident(3, 1));
  EXPECT_EQ(0, memcmp(source.data(), target.base, target.size));
}

}  // namespace
