#include <gtest/gtest.h>

#include "vms-libs/util/typed_ring.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "vms-libs/util/util_result.h"

namespace {

struct OwnedRing {
  TypedRing r;
  OwnedRing(int32_t type, int32_t size, int32_t count) {
    EXPECT_EQ(0, TypedRingInit(nullptr, type, size, 0, 0, count, &r));
  }
  ~OwnedRing() { TypedRingReset(1, &r); }
};

TEST(TypedRing, OneElementStaysFree) {
  OwnedRing ring(TYPED_RING_U16, 2, 4);
  const uint16_t v[4] = {1, 2, 3, 4};
  EXPECT_EQ(3, TypedRingSpace(&ring.r));
  EXPECT_EQ(nullptr, TypedRingReadPointer(&ring.r));
  EXPECT_EQ(0, TypedRingWrite(v, 3, &ring.r));
  EXPECT_EQ(3, TypedRingUsed(&ring.r));
  EXPECT_EQ(UTIL_ERR_FAILED, TypedRingWrite(v + 3, 1, &ring.r)) << "a fourth element is refused";
  EXPECT_EQ(3, TypedRingUsed(&ring.r));
  EXPECT_EQ(UTIL_ERR_FAILED, TypedRingSkip(4, &ring.r));
  EXPECT_EQ(0, TypedRingSkip(2, &ring.r));
  EXPECT_EQ(3, TypedRingElementAt(0, &ring.r));
}

TEST(TypedRing, WriteWrapsAndPeekFollows) {
  OwnedRing ring(TYPED_RING_S32, 4, 8);
  std::vector<int32_t> a = {10, 11, 12, 13, 14, 15};
  ASSERT_EQ(0, TypedRingWrite(a.data(), 6, &ring.r));
  ASSERT_EQ(0, TypedRingSkip(5, &ring.r));  // read 5, write 6
  EXPECT_EQ(2, TypedRingContiguousSpace(&ring.r));
  std::vector<int32_t> b = {-1, -2, -3, -4, -5};
  ASSERT_EQ(0, TypedRingWrite(b.data(), 5, &ring.r));  // 2 at the end, 3 at the start
  EXPECT_EQ(3, TypedRingContiguousUsed(&ring.r));      // up to the end of the storage
  EXPECT_EQ(2, TypedRingContiguousUsedAt(1, &ring.r));
  EXPECT_EQ(3, TypedRingContiguousUsedAt(3, &ring.r));
  EXPECT_EQ(0, TypedRingContiguousUsedAt(6, &ring.r));
  int32_t out[6] = {0};
  ASSERT_EQ(6, TypedRingPeek(out, 6, &ring.r));
  const int32_t want[6] = {15, -1, -2, -3, -4, -5};
  EXPECT_EQ(0, memcmp(want, out, sizeof want));
  EXPECT_EQ(6, TypedRingUsed(&ring.r)) << "peek does not consume";
  EXPECT_EQ(-5, *static_cast<int32_t*>(TypedRingPointerBeforeWrite(1, &ring.r)));
  EXPECT_EQ(-1, *static_cast<int32_t*>(TypedRingPointerAt(1, &ring.r)));
  EXPECT_EQ(TypedRingPointerAt(4, &ring.r), TypedRingPointerAt(4, 77, &ring.r));
  EXPECT_EQ(-2, TypedRingElementAt(2, &ring.r));

  ASSERT_EQ(0, TypedRingUnwrite(2, &ring.r));
  EXPECT_EQ(4, TypedRingUsed(&ring.r));
  ASSERT_EQ(0, TypedRingCommitWrite(2, &ring.r));
  EXPECT_EQ(6, TypedRingUsed(&ring.r));
}

TEST(TypedRing, PeekReadModes) {
  OwnedRing ring(TYPED_RING_U8, 1, 8);
  ASSERT_EQ(0, TypedRingWrite("abc", 3, &ring.r));
  char out[8] = {0};
  EXPECT_EQ(UTIL_ERR_FAILED, TypedRingPeek(out, 5, &ring.r));
  TypedRingSetReadMode(TYPED_RING_READ_AVAILABLE, &ring.r);
  EXPECT_EQ(3, TypedRingPeek(out, 5, &ring.r));
  EXPECT_STREQ("abc", out);
}

TEST(TypedRing, ElementAtExtendsByType) {
  struct {
    int32_t type, size;
    unsigned char bytes[4];
    int32_t want;
  } cases[] = {
      {TYPED_RING_U8, 1, {0xFF}, 255},
      {TYPED_RING_S8, 1, {0xFF}, -1},
      {TYPED_RING_U16, 2, {0x00, 0x80}, 0x8000},
      {TYPED_RING_S16, 2, {0x00, 0x80}, -32768},
      {TYPED_RING_U32, 4, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {TYPED_RING_S32, 4, {0x01, 0x00, 0x00, 0x80}, INT32_MIN + 1},
  };
  for (auto& c : cases) {
    unsigned char store[16] = {0};
    memcpy(store + c.size, c.bytes, c.size);  // one element, starting at index 1
    TypedRing r;
    ASSERT_EQ(0, TypedRingInit(store, c.type, c.size, 1, 2, 16 / c.size, &r));
    EXPECT_EQ(1, TypedRingUsed(&r));
    EXPECT_EQ(c.want, TypedRingElementAt(0, &r)) << c.type;
    TypedRingReset(0, &r);
  }
}

TEST(TypedRing, InitRefusesBadShapes) {
  TypedRing r;
  unsigned char store[8];
  EXPECT_EQ(UTIL_ERR_FAILED, TypedRingInit(nullptr, TYPED_RING_U8, 1, 0, 0, 4, nullptr));
  EXPECT_EQ(UTIL_ERR_FAILED, TypedRingInit(nullptr, TYPED_RING_U8, 1, 0, 0, 0, &r));
  EXPECT_EQ(UTIL_ERR_FAILED, TypedRingInit(nullptr, TYPED_RING_U16, 1, 0, 0, 4, &r)) << "size below the type's width";
  EXPECT_EQ(UTIL_ERR_FAILED, TypedRingInit(store, TYPED_RING_U8, 1, 0, 8, 8, &r)) << "index outside the storage";
  ASSERT_EQ(0, TypedRingInit(store, TYPED_RING_U8, 1, 3, 3, 8, &r));
  TypedRingSetReadMode(1, &r);
  EXPECT_EQ(0, TypedRingReset(0, &r));
  EXPECT_EQ(0, r.count);
  EXPECT_EQ(1, r.readMode) << "reset keeps the read mode";
  EXPECT_EQ(UTIL_ERR_FAILED, TypedRingWrite(store, 1, &r)) << "a reset ring holds nothing";
}

TEST(TypedRing, FileTransfers) {
  FILE* src = tmpfile();
  ASSERT_NE(nullptr, src);
  const uint16_t data[5] = {100, 200, 300, 400, 500};
  fwrite(data, 2, 5, src);
  rewind(src);

  OwnedRing ring(TYPED_RING_U16, 2, 8);
  uint16_t five[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(0, TypedRingWrite(five, 5, &ring.r));
  ASSERT_EQ(0, TypedRingSkip(5, &ring.r));  // indexes at 5: the fill wraps
  EXPECT_EQ(0, TypedRingFillFromFile(src, 8, &ring.r)) << "more than free";
  EXPECT_EQ(4, TypedRingFillFromFile(src, 4, &ring.r));
  EXPECT_EQ(1, TypedRingFillFromFile(src, 3, &ring.r)) << "only what the file still had";
  EXPECT_EQ(0, TypedRingFillFromFile(src, 0, &ring.r));
  EXPECT_EQ(5, TypedRingUsed(&ring.r));
  fclose(src);

  FILE* dump = tmpfile();
  FILE* drain = tmpfile();
  EXPECT_EQ(UTIL_ERR_FAILED, TypedRingDrainToFile(drain, 6, &ring.r)) << "more than readable";
  EXPECT_EQ(5, TypedRingDumpToFile(dump, 5, &ring.r));
  EXPECT_EQ(5, TypedRingUsed(&ring.r));
  EXPECT_EQ(5, TypedRingDrainToFile(drain, 5, &ring.r));
  EXPECT_EQ(0, TypedRingUsed(&ring.r));
  for (FILE* f : {dump, drain}) {
    uint16_t back[5] = {0};
    rewind(f);
    ASSERT_EQ(5u, fread(back, 2, 5, f));
    EXPECT_EQ(0, memcmp(back, data, sizeof data));
    fclose(f);
  }
}

}  // namespace
