/*
 * Protects a group of packets with Reed-Solomon parity, one byte column at a time: byte p of the k
 * data packets forms a column, and byte p of the m parity packets holds its parity. EncodeGroup
 * checks the whole group, stamps headers and runs EncodeBytes for each column; DecodeBlocks
 * derives the decode rows once per call and rebuilds lost data in place. Both go through SetShape,
 * so the codec is kept while k and m stay the same. The counter and codec are shared without a
 * lock, so calls on one instance must not overlap.
 */
#include "vms-libs/runtime/fec_group_encoder.h"

#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

bool ShapeOk(int32_t k, int32_t m) { return k >= 1 && m >= 0 && k + m <= RS_MAX_SHARDS; }

// Checks the received indices: each inside the group, none twice.
bool IndicesOk(const int32_t* indices, int32_t k, int32_t m) {
  // Needs a shape that SetShape has accepted, or an index below k + m could fall outside seen.
  // With k distinct indices, lost data packets and received parity packets are equal in number,
  // which the decoders rely on to find a slot for each rebuilt packet.
  uint8_t seen[RS_MAX_SHARDS] = {0};
  for (int32_t s = 0; s < k; s++) {
    if (indices[s] < 0 || indices[s] >= k + m || seen[indices[s]]) return false;
    seen[indices[s]] = 1;
  }
  return true;
}

// Present flags from the received indices.
void PresentFlags(const int32_t* indices, int32_t k, uint8_t* present) {
  memset(present, 0, RS_MAX_SHARDS);
  for (int32_t s = 0; s < k; s++) present[indices[s]] = 1;
}

// The first 8 header bytes: marker, group counter (big-endian), k, m and
// the packet's index in the group.
void WriteGroupHeader(uint8_t* h, uint32_t counter, int32_t k, int32_t m, int32_t index) {
  h[0] = 0xFE;
  h[1] = (uint8_t)(counter >> 24);
  h[2] = (uint8_t)(counter >> 16);
  h[3] = (uint8_t)(counter >> 8);
  h[4] = (uint8_t)counter;
  h[5] = (uint8_t)k;
  h[6] = (uint8_t)m;
  h[7] = (uint8_t)index;
}

}  // namespace

FecGroupEncoder::FecGroupEncoder() : counter_(0), k_(0), m_(0), codec_(new ReedSolomonCodec()) {}

FecGroupEncoder::~FecGroupEncoder() { delete codec_; }

int32_t FecGroupEncoder::SetShape(int32_t k, int32_t m) {
  // The k_ != 0 test keeps SetShape(0, 0) from matching the initial zeros and passing as a shape
  // already set.
  if (k == k_ && m == m_ && k_ != 0) return 0;
  if (!ShapeOk(k, m)) return -1;
  if (codec_->Init(k, m, 1) != 0) return -1;
  k_ = k;
  m_ = m;
  return 0;
}

int32_t FecGroupEncoder::EncodeGroup(FecPacketGroup* group) {
  if (group == nullptr || !ShapeOk(group->k, group->m)) return -1;
  const int32_t k = group->k, m = group->m, length = group->groupLength;
  if (length < FEC_GROUP_HEADER_SIZE || length > 65535 + FEC_GROUP_HEADER_SIZE) return -1;
  // All checks come before the counter moves or a byte is written. The payload limit comes from
  // the two length bytes in the header.
  for (int32_t i = 0; i < k; i++) {
    int32_t first = group->firstLengths[i], second = group->secondLengths[i];
    if (group->firstFragments[i] == nullptr || first < FEC_GROUP_HEADER_SIZE || second < 0 ||
        (second > 0 && group->secondFragments[i] == nullptr) || first + second - FEC_GROUP_HEADER_SIZE > 65535) {
      return -1;
    }
  }
  for (int32_t i = 0; i < m; i++) {
    if (group->parityPackets[i] == nullptr) return -1;
  }
  if (SetShape(k, m) != 0) return -1;
  counter_++;
  const uint32_t counter = (uint32_t)counter_;

  for (int32_t i = 0; i < k; i++) {
    uint8_t* h = group->firstFragments[i];
    int32_t payload = group->firstLengths[i] + group->secondLengths[i] - FEC_GROUP_HEADER_SIZE;
    WriteGroupHeader(h, counter, k, m, i);
    // Must be in place before the parity loop, which reads these two bytes as columns 8 and 9; a
    // rebuilt packet thus tells its true payload length. Fragments of 30 and 100 bytes give 120,
    // stored as 0 and 120.
    h[8] = (uint8_t)(payload >> 8);
    h[9] = (uint8_t)payload;
  }

  uint8_t column[RS_MAX_SHARDS];
  uint8_t parity[RS_MAX_SHARDS];
  for (int32_t p = 8; p < length; p++) {
    for (int32_t t = 0; t < k; t++) {
      int32_t first = group->firstLengths[t];
      if (p < first) {
        column[t] = group->firstFragments[t][p];
      } else if (p - first < group->secondLengths[t]) {
        column[t] = group->secondFragments[t][p - first];
      } else {
        // A packet that ends before column p counts as zero there. DecodeBlocks pads the same way,
        // and the two must agree or rebuilt bytes come out wrong.
        column[t] = 0;
      }
    }
    memset(parity, 0, (size_t)m);
    EncodeBytes(column, k, parity, m);
    for (int32_t i = 0; i < m; i++) group->parityPackets[i][p] = parity[i];
  }

  for (int32_t i = 0; i < m; i++) WriteGroupHeader(group->parityPackets[i], counter, k, m, k + i);
  return 0;
}

int32_t FecGroupEncoder::EncodeBytes(const uint8_t* data, int32_t k, uint8_t* parity, int32_t m) {
  if (data == nullptr || k != codec_->K() || m != codec_->M() || (m > 0 && parity == nullptr)) return -1;
  uint8_t* dataShards[RS_MAX_SHARDS];
  uint8_t* parityShards[RS_MAX_SHARDS];
  // Each shard is a single byte, so the shard pointers step through the caller's arrays one byte
  // at a time.
  for (int32_t t = 0; t < k; t++) dataShards[t] = (uint8_t*)data + t;
  for (int32_t i = 0; i < m; i++) parityShards[i] = parity + i;
  return codec_->Encode(dataShards, parityShards);
}

int32_t FecGroupEncoder::DecodeColumn(uint8_t* column, const int32_t* indices, int32_t k, int32_t m) {
  if (column == nullptr || indices == nullptr || SetShape(k, m) != 0 || !IndicesOk(indices, k, m)) return -1;
  uint8_t bytes[RS_MAX_SHARDS];  // data positions, then parity positions
  uint8_t present[RS_MAX_SHARDS];
  memset(bytes, 0, sizeof bytes);
  PresentFlags(indices, k, present);
  // Moves each byte from its arrival slot to its place in the group. With k = 3, m = 2 and indices
  // 0, 3, 2, column[1] goes to bytes[3]; after Decode the lost bytes[1] goes back into column[1].
  for (int32_t s = 0; s < k; s++) bytes[indices[s]] = column[s];
  uint8_t* dataShards[RS_MAX_SHARDS];
  uint8_t* parityShards[RS_MAX_SHARDS];
  for (int32_t t = 0; t < k; t++) dataShards[t] = bytes + t;
  for (int32_t i = 0; i < m; i++) parityShards[i] = bytes + k + i;
  if (codec_->Decode(dataShards, parityShards, present) != 0) return -1;
  // The j-th lost data byte goes to the slot of the j-th received parity.
  int32_t slot = 0;
  for (int32_t p = 0; p < k; p++) {
    if (present[p]) continue;
    while (slot < k && indices[slot] < k) slot++;
    if (slot >= k) break;
    column[slot++] = bytes[p];
  }
  return 0;
}

int32_t FecGroupEncoder::DecodeBlocks(uint8_t* const* buffers, const int32_t* lengths, const int32_t* indices,
                                      int32_t k, int32_t m, int32_t length) {
  if (k <= 0) return 0;
  if (buffers == nullptr || lengths == nullptr || indices == nullptr || length < 0 || SetShape(k, m) != 0 ||
      !IndicesOk(indices, k, m)) {
    return -1;
  }
  bool lost = false;
  for (int32_t s = 0; s < k; s++) {
    if (buffers[s] == nullptr) return -1;
    if (indices[s] >= k) {
      lost = true;
      // Rebuilt packets are written into the parity buffers, so those must hold length bytes. A
      // data buffer may be shorter and is read as zeros past its end.
      if (lengths[s] < length) return -1;
    }
  }
  if (!lost) return 0;

  // The decode matrix is the same for every column: invert it once.
  uint8_t present[RS_MAX_SHARDS];
  PresentFlags(indices, k, present);
  int32_t missing[RS_MAX_SHARDS], received[RS_MAX_SHARDS];
  uint8_t* rows = (uint8_t*)malloc((size_t)k * (size_t)k);
  if (rows == nullptr) return -1;
  int32_t missingCount = codec_->DecodeRows(present, missing, received, rows);
  if (missingCount < 0) {
    free(rows);
    return -1;
  }
  // Slot of each received index; slots of the received parity in order.
  int32_t slotOf[RS_MAX_SHARDS];
  int32_t paritySlots[RS_MAX_SHARDS];
  int32_t parityCount = 0;
  for (int32_t s = 0; s < k; s++) {
    slotOf[indices[s]] = s;
    if (indices[s] >= k) paritySlots[parityCount++] = s;
  }
  // Header bytes 0..7 are not covered by parity; the rebuilt packets get the
  // group's header (the same in every packet) with their own index.
  uint8_t header[8] = {0};
  bool haveHeader = lengths[0] >= 8;
  // Saved before the loop, which overwrites bytes 0..7 of the parity buffers too; buffers[0] may
  // be one of them.
  if (haveHeader) memcpy(header, buffers[0], 8);
  uint8_t column[RS_MAX_SHARDS];
  uint8_t rebuilt[RS_MAX_SHARDS];
  for (int32_t j = 0; j < length; j++) {
    // The column is gathered whole before a result is stored, since results replace parity bytes
    // that are still input for this column.
    for (int32_t s = 0; s < k; s++) column[s] = j < lengths[s] ? buffers[s][j] : 0;
    for (int32_t q = 0; q < missingCount; q++) {
      const uint8_t* row = rows + (size_t)q * k;
      uint8_t v = 0;
      for (int32_t g = 0; g < k; g++) {
        // Addition in the code's field is XOR. row[g] weighs the packet numbered received[g], and
        // slotOf turns that number into its buffer slot.
        if (row[g] != 0) v ^= codec_->Multiply(row[g], column[slotOf[received[g]]]);
      }
      rebuilt[q] = v;
    }
    for (int32_t q = 0; q < missingCount && q < parityCount; q++) buffers[paritySlots[q]][j] = rebuilt[q];
  }
  if (haveHeader && length >= 8) {
    for (int32_t q = 0; q < missingCount && q < parityCount; q++) {
      memcpy(buffers[paritySlots[q]], header, 7);
      buffers[paritySlots[q]][7] = (uint8_t)missing[q];
    }
  }
  free(rows);
  return 0;
}
