/*
 * Checks that the group encoder writes headers and parity from which lost data packets can be
 * rebuilt. TestGroup builds the packets and lends their buffers to a FecPacketGroup; EncodeGroup
 * writes into those buffers, and DecodeBlocks then works in place on copies of the packets that
 * count as received. Rebuilt data lands in the buffers that held parity. Refused input is checked
 * for leaving buffers and the group counter alone, and the last test does the same work on single
 * bytes.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/fec_group_encoder.h"

#include <string.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// A group of k data packets (header + payload, split into two fragments)
// and m parity packets of the group length.
struct TestGroup {
  // These vectors own the bytes that g points into, so they must not be resized once the
  // constructor is done.
  std::vector<std::vector<uint8_t>> first, second, parity;
  std::unique_ptr<FecPacketGroup> g;
  // payloads needs at least k entries. split is how many payload bytes stay with the header in the
  // first fragment: with split 8, a payload of 20 is cut into 8 and 12, while one of 5 fits whole
  // and leaves the second fragment empty.
  TestGroup(int k, int m, const std::vector<int>& payloads, int split, unsigned seed) {
    g = std::make_unique<FecPacketGroup>();
    memset(g.get(), 0, sizeof(FecPacketGroup));
    std::mt19937 rng(seed);
    int longest = 0;
    for (int i = 0; i < k; i++) {
      int total = FEC_GROUP_HEADER_SIZE + payloads[i];
      int firstLen = std::min(total, FEC_GROUP_HEADER_SIZE + split);
      first.emplace_back(firstLen);
      second.emplace_back(total - firstLen);
      // Filling starts after the header, whose bytes stay zero until the encoder writes them. A
      // test can therefore tell whether a header was written.
      for (size_t b = FEC_GROUP_HEADER_SIZE; b < first[i].size(); b++) first[i][b] = (uint8_t)rng();
      for (auto& b : second[i]) b = (uint8_t)rng();
      longest = std::max(longest, total);
    }
    // Parity buffers are as long as the longest packet, and the 0xCC fill shows whether they were
    // touched.
    for (int i = 0; i < m; i++) parity.emplace_back(longest, 0xCC);
    for (int i = 0; i < k; i++) {
      g->firstFragments[i] = first[i].data();
      g->firstLengths[i] = (int32_t)first[i].size();
      // An empty second fragment is passed as null with length 0.
      g->secondFragments[i] = second[i].empty() ? nullptr : second[i].data();
      g->secondLengths[i] = (int32_t)second[i].size();
    }
    for (int i = 0; i < m; i++) g->parityPackets[i] = parity[i].data();
    g->k = k;
    g->m = m;
    g->groupLength = longest;
  }
  // Packet i of the group as sent: data packets joined, parity as is.
  std::vector<uint8_t> Packet(int i) const {
    if (i < g->k) {
      std::vector<uint8_t> p = first[i];
      p.insert(p.end(), second[i].begin(), second[i].end());
      return p;
    }
    return parity[i - g->k];
  }
};

TEST(FecGroupEncoder, WritesHeadersAndCountsGroups) {
  FecGroupEncoder enc;
  TestGroup t(3, 2, {20, 5, 40}, 8, 1);
  ASSERT_EQ(enc.EncodeGroup(t.g.get()), 0);
  EXPECT_EQ(enc.GroupCounter(), 1);
  ASSERT_EQ(enc.EncodeGroup(t.g.get()), 0);
  EXPECT_EQ(enc.GroupCounter(), 2);
  for (int i = 0; i < 3; i++) {
    const uint8_t* h = t.first[i].data();
    EXPECT_EQ(h[0], 0xFE);
    // Bytes 1 to 4 hold the group number, high byte first. The same buffers were encoded twice, so
    // the second number, 2, is what remains.
    EXPECT_EQ(h[1] << 24 | h[2] << 16 | h[3] << 8 | h[4], 2);
    EXPECT_EQ(h[5], 3);
    EXPECT_EQ(h[6], 2);
    EXPECT_EQ(h[7], i);
  }
  // The length covers both fragments: 8 bytes in the first and 32 in the second.
  EXPECT_EQ(t.first[2][8] << 8 | t.first[2][9], 40) << "payload length";
  for (int i = 0; i < 2; i++) {
    const uint8_t* h = t.parity[i].data();
    EXPECT_EQ(h[0], 0xFE);
    EXPECT_EQ(h[4], 2);
    // Parity packets continue the numbering after the data, here 3 and 4.
    EXPECT_EQ(h[7], 3 + i);
  }
}

TEST(FecGroupEncoder, RefusesTooManyPacketsWithoutWriting) {
  FecGroupEncoder enc;
  std::vector<int> payloads(200, 4);
  TestGroup t(200, 56, payloads, 2, 2);
  EXPECT_EQ(enc.EncodeGroup(t.g.get()), -1) << "k + m = 256";
  EXPECT_EQ(enc.GroupCounter(), 0);
  EXPECT_EQ(t.first[0][0], 0) << "no header written";
  EXPECT_EQ(t.parity[0][0], 0xCC) << "no parity written";
  // Lowering m by one reaches the largest accepted total. The refused call did not use up a group
  // number, so the counter is 1 afterwards.
  t.g->m = 55;
  EXPECT_EQ(enc.EncodeGroup(t.g.get()), 0) << "k + m = 255";
  EXPECT_EQ(enc.GroupCounter(), 1);

  TestGroup shortHeader(2, 1, {4, 4}, 4, 3);
  // Nine bytes cannot hold the header, whose payload length takes up bytes 8 and 9.
  shortHeader.g->firstLengths[1] = 9;
  EXPECT_EQ(enc.EncodeGroup(shortHeader.g.get()), -1);
}

// Encodes a group of packets of different lengths, then for every way of
// losing up to m packets hands k received ones to DecodeBlocks and checks
// that the lost data packets come back, in order, in the parity slots.
void CheckEveryLoss(int k, int m, const std::vector<int>& payloads) {
  FecGroupEncoder enc;
  TestGroup t(k, m, payloads, 6, (unsigned)k);
  ASSERT_EQ(enc.EncodeGroup(t.g.get()), 0);
  const int n = k + m, len = t.g->groupLength;
  // Bit i set means packet i is lost. For k = 4 and m = 2, 64 masks are walked and the 15 with two
  // bits set are tried.
  for (uint32_t mask = 0; mask < (1u << n); mask++) {
    if (__builtin_popcount(mask) != m) continue;  // exactly k received
    std::vector<std::vector<uint8_t>> bufs;
    std::vector<int32_t> indices, lengths;
    for (int i = 0; i < n; i++) {
      if (mask & (1u << i)) continue;
      // Packet returns a fresh copy, so decoding in place leaves the group intact for the next
      // mask.
      bufs.push_back(t.Packet(i));
      indices.push_back(i);
    }
    std::vector<uint8_t*> ptrs;
    for (auto& b : bufs) {
      ptrs.push_back(b.data());
      lengths.push_back((int32_t)b.size());
    }
    ASSERT_EQ(enc.DecodeBlocks(ptrs.data(), lengths.data(), indices.data(), k, m, len), 0);
    // Say k = 4, m = 2 and packets 0 and 2 are lost. The received indices are 1, 3, 4, 5, so slots
    // 2 and 3 held parity and now hold packets 0 and 2. With exactly k packets received, there are
    // as many parity slots as lost data packets, so the search below cannot run off the end.
    size_t paritySlot = 0;
    for (int lost = 0; lost < k; lost++) {
      if (!(mask & (1u << lost))) continue;
      while (indices[paritySlot] < k) paritySlot++;
      std::vector<uint8_t> expected = t.Packet(lost);
      expected.resize((size_t)len, 0);  // zeros beyond a short packet's end
      ASSERT_EQ(bufs[paritySlot], expected) << "lost " << lost << " mask " << mask;
      // The rebuilt header carries the payload length.
      EXPECT_EQ(bufs[paritySlot][8] << 8 | bufs[paritySlot][9], payloads[lost]);
      paritySlot++;
    }
    for (size_t s = 0; s < bufs.size(); s++) {
      if (indices[s] < k) {
        ASSERT_EQ(bufs[s], t.Packet(indices[s])) << "received data untouched";
      }
    }
  }
}

TEST(FecGroupEncoder, RebuildsLostPacketsForEveryPattern) {
  // The payload of 0 covers a packet that is nothing but a header.
  CheckEveryLoss(4, 2, {30, 12, 0, 25});
  CheckEveryLoss(5, 3, {7, 7, 40, 1, 9});
}

TEST(FecGroupEncoder, NothingLostOrBadInputChangesNothing) {
  FecGroupEncoder enc;
  TestGroup t(4, 2, {10, 10, 10, 10}, 4, 4);
  ASSERT_EQ(enc.EncodeGroup(t.g.get()), 0);
  std::vector<std::vector<uint8_t>> bufs;
  for (int i = 0; i < 4; i++) bufs.push_back(t.Packet(i));
  std::vector<uint8_t*> ptrs;
  std::vector<int32_t> lengths;
  for (auto& b : bufs) {
    ptrs.push_back(b.data());
    lengths.push_back((int32_t)b.size());
  }
  // A deep copy, while ptrs still points into bufs, so any write by the decoder would show.
  auto before = bufs;
  int32_t all[] = {0, 1, 2, 3};
  EXPECT_EQ(enc.DecodeBlocks(ptrs.data(), lengths.data(), all, 4, 2, t.g->groupLength), 0);
  EXPECT_EQ(bufs, before);
  // Index 4 is valid for 4 + 2 packets but appears twice.
  int32_t twice[] = {0, 1, 4, 4};
  EXPECT_EQ(enc.DecodeBlocks(ptrs.data(), lengths.data(), twice, 4, 2, t.g->groupLength), -1);
  // Valid indices run from 0 to 5, so 6 is one past the end.
  int32_t outside[] = {0, 1, 2, 6};
  EXPECT_EQ(enc.DecodeBlocks(ptrs.data(), lengths.data(), outside, 4, 2, t.g->groupLength), -1);
  EXPECT_EQ(bufs, before);
  // With no data packets there is nothing to rebuild, and the call succeeds.
  EXPECT_EQ(enc.DecodeBlocks(ptrs.data(), lengths.data(), all, 0, 2, 10), 0);
}

TEST(FecGroupEncoder, ColumnStepAndEncodeBytes) {
  FecGroupEncoder enc;
  // The shape has to be set first: EncodeBytes refuses counts that differ from it.
  ASSERT_EQ(enc.SetShape(3, 2), 0);
  uint8_t data[3] = {0x11, 0x22, 0x33}, parity[2] = {0, 0};
  ASSERT_EQ(enc.EncodeBytes(data, 3, parity, 2), 0);
  EXPECT_EQ(enc.EncodeBytes(data, 4, parity, 2), -1) << "not the current shape";
  // Received: data 1, parity 0 (index 3), parity 1 (index 4); 0 and 2 lost.
  uint8_t column[3] = {0x22, parity[0], parity[1]};
  int32_t indices[3] = {1, 3, 4};
  // Each entry stands for one packet's byte at the same position. The lost bytes 0 and 2 replace
  // the parity in ascending order, just as whole packets do in DecodeBlocks.
  ASSERT_EQ(enc.DecodeColumn(column, indices, 3, 2), 0);
  EXPECT_EQ(column[0], 0x22);
  EXPECT_EQ(column[1], 0x11);
  EXPECT_EQ(column[2], 0x33);
}

}  // namespace
