/*
 * Computes two reflected CRCs a byte at a time from 256-entry tables that the compiler fills in.
 * Both widths share Run, which takes the remainder so far and returns the new one, so a running
 * CRC-16 over several blocks equals one Crc16 over the joined bytes.
 */
#include "vms-libs/util/crc.h"

#include <stddef.h>

#include "vms-libs/util/util_result.h"

namespace {

// Tables follow from the reflected polynomials; built at compile time.
template <typename T, T kPoly>
struct CrcTable {
  T v[256];
  constexpr CrcTable() : v() {
    for (int i = 0; i < 256; i++) {
      T c = static_cast<T>(i);
      // Eight shift steps reduce one byte value; entry 1 of the CRC-16 table ends as 0xC0C1.
      for (int k = 0; k < 8; k++) c = (c & 1) ? static_cast<T>((c >> 1) ^ kPoly) : static_cast<T>(c >> 1);
      v[i] = c;
    }
  }
};

constexpr CrcTable<uint16_t, 0xA001> kCrc16;
constexpr CrcTable<uint32_t, 0xEDB88320u> kCrc32;

template <typename T, typename Table>
T Run(T crc, const Table& table, const void* data, int32_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // Null data leaves the remainder as it was, as does a length of zero or less.
  if (p == nullptr) return crc;
  for (int32_t i = 0; i < length; i++) crc = static_cast<T>(table.v[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

}  // namespace

uint16_t Crc16(const void* data, int32_t length) { return Run<uint16_t>(0, kCrc16, data, length); }

int32_t Crc16Init(uint16_t* crc) {
  if (crc == nullptr) return UTIL_ERR_FAILED;
  *crc = 0;
  return 0;
}

int32_t Crc16Update(uint16_t* crc, const void* data, int32_t length) {
  if (crc == nullptr) return UTIL_ERR_FAILED;
  *crc = Run<uint16_t>(*crc, kCrc16, data, length);
  return 0;
}

uint16_t Crc16Value(const uint16_t* crc) { return crc == nullptr ? 0 : *crc; }

uint32_t Crc32(const void* data, int32_t length) {
  return Run<uint32_t>(0xFFFFFFFFu, kCrc32, data, length) ^ 0xFFFFFFFFu;
}
