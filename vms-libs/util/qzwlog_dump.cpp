// Bit and byte dumps through QZWLog: one call per piece, so the filter and
// the file time prefix apply to every piece.
#include "vms-libs/util/qzwlog.h"

namespace {

void Bits(int32_t module, int32_t level, uint8_t b) {
  for (int i = 0; i < 8; i++) QZWLog(module, level, "%d ", (b >> i) & 1);
}

void BitChars(int32_t module, int32_t level, uint8_t b) {
  for (int i = 0; i < 8; i++) QZWLog(module, level, "%c", ((b >> i) & 1) ? '*' : '.');
}

void Decimal(int32_t module, int32_t level, uint8_t b) { QZWLog(module, level, "%d ", b); }

void Dot(int32_t module, int32_t level, uint8_t b) { QZWLog(module, level, "%c", b ? '*' : '.'); }

// rows lines of rowBytes bytes, each byte put by print, then an empty line.
void DumpRows(int32_t module, int32_t level, int32_t rowBytes, int32_t rows, const uint8_t* p,
              void (*print)(int32_t, int32_t, uint8_t)) {
  for (int32_t r = 0; p && r < rows; r++) {
    for (int32_t i = 0; i < rowBytes; i++) print(module, level, p[(int64_t)r * rowBytes + i]);
    QZWLog(module, level, "\n");
  }
  QZWLog(module, level, "\n");
}

}  // namespace

void QZWLogDumpBits(int32_t module, int32_t level, int32_t byteCount, const void* data) {
  DumpRows(module, level, 1, byteCount, (const uint8_t*)data, Bits);
}

void QZWLogDumpBitRows(int32_t module, int32_t level, int32_t rowBytes, int32_t rows, const void* data) {
  DumpRows(module, level, rowBytes, rows, (const uint8_t*)data, Bits);
}

void QZWLogDumpBitmap(int32_t module, int32_t level, int32_t rowBits, int32_t rows, const void* data) {
  const uint8_t* p = (const uint8_t*)data;
  QZWLog(module, level, "Bitmap\n");
  for (int32_t r = 0; p && r < rows && rowBits > 0; r++) {
    int64_t start = (int64_t)r * rowBits / 8;
    for (int32_t i = 0; i < rowBits / 8; i++) BitChars(module, level, p[start + i]);
    QZWLog(module, level, "\n");
  }
  QZWLog(module, level, "\n");
}

void QZWLogDumpBitChars(int32_t module, int32_t level, int32_t byteCount, const void* data) {
  DumpRows(module, level, 1, byteCount, (const uint8_t*)data, BitChars);
}

void QZWLogDumpBytes(int32_t module, int32_t level, int32_t count, const void* data) {
  const uint8_t* p = (const uint8_t*)data;
  for (int32_t i = 0; p && i < count; i++) Decimal(module, level, p[i]);
  QZWLog(module, level, "\n");
}

void QZWLogDumpByteRows(int32_t module, int32_t level, int32_t rowBytes, int32_t rows, const void* data) {
  DumpRows(module, level, rowBytes, rows, (const uint8_t*)data, Decimal);
}

void QZWLogDumpCharmap(int32_t module, int32_t level, int32_t rowBytes, int32_t rows, const void* data) {
  QZWLog(module, level, "Charmap\n");
  DumpRows(module, level, rowBytes, rows, (const uint8_t*)data, Dot);
}
