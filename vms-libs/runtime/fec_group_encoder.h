// Forward error correction for groups of packets: writes the 10-byte group
// header into each packet, fills m parity packets from k data packets, and
// rebuilds lost data packets from any k received packets of the group.
//
// Group header: 0xFE, group counter (4 bytes, big-endian), k, m, index in
// the group (data 0..k-1, parity k..k+m-1), and for data packets the payload
// length (first + second fragment length - 10, 2 bytes big-endian). In a
// parity packet bytes 8 and up are parity, so the length fields are covered.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/reed_solomon_codec.h"

#define FEC_GROUP_HEADER_SIZE 10
#define FEC_GROUP_MAX_PACKETS 256

// The caller's description of one group.
typedef struct FecPacketGroup {
  uint8_t* firstFragments[FEC_GROUP_MAX_PACKETS];  // start with 10 header bytes
  int32_t firstLengths[FEC_GROUP_MAX_PACKETS];
  uint8_t* secondFragments[FEC_GROUP_MAX_PACKETS];
  int32_t secondLengths[FEC_GROUP_MAX_PACKETS];
  uint8_t* parityPackets[FEC_GROUP_MAX_PACKETS];  // groupLength bytes each
  int32_t k;
  int32_t m;
  int32_t groupLength;  // parity is computed up to this packet length
} FecPacketGroup;

class FecGroupEncoder {
 public:
  FecGroupEncoder();
  ~FecGroupEncoder();
  FecGroupEncoder(const FecGroupEncoder&) = delete;
  FecGroupEncoder& operator=(const FecGroupEncoder&) = delete;

  // Nothing when unchanged; else rebuilds the codec for k and m. 0, or -1
  // for a shape the code cannot serve (k < 1, m < 0, k + m > 255).
  int32_t SetShape(int32_t k, int32_t m);
  // Advances the group counter and writes headers and parity. -1 (nothing
  // written, counter unchanged) for a bad shape, k + m > 255, a group length
  // below 10 or beyond 65535 + 10, a missing buffer, a first fragment
  // shorter than the header, or a payload longer than 65535.
  int32_t EncodeGroup(FecPacketGroup* group);
  // One byte column with the current shape: k data bytes in, m parity bytes
  // (zeroed by the caller) out. -1 without a shape.
  int32_t EncodeBytes(const uint8_t* data, int32_t k, uint8_t* parity, int32_t m);
  // buffers/lengths/indices: the k received packets of a group, each with
  // its index in the group. Lost data packets are rebuilt into the buffers of
  // the received parity packets: the first received parity slot gets the
  // lowest-numbered lost data packet, and so on, with the group's header
  // and its own index in bytes 0..7 (which parity does not cover).
  // 0 (also when nothing was lost); -1 for a bad shape, an index outside
  // the group or given twice, or a parity buffer shorter than length
  // (nothing changed).
  int32_t DecodeBlocks(uint8_t* const* buffers, const int32_t* lengths, const int32_t* indices, int32_t k,
                       int32_t m, int32_t length);
  // The byte-column step of DecodeBlocks.
  int32_t DecodeColumn(uint8_t* column, const int32_t* indices, int32_t k, int32_t m);

  int32_t GroupCounter() const { return counter_; }
  const ReedSolomonCodec& Codec() const { return *codec_; }

 private:
  int32_t counter_;
  int32_t k_;
  int32_t m_;
  ReedSolomonCodec* codec_;
};
