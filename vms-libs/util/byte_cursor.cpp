// ByteCursor: linear buffer with a position.
#include "vms-libs/util/byte_cursor.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

// The sum is made in 64 bits so that a large n cannot wrap past the check. A null data pointer
// refuses even n = 0, and a position beyond limit refuses every read.
inline bool CanRead(const ByteCursor* c, int64_t n) {
  return n >= 0 && c->data && (int64_t)c->position + n <= (int64_t)c->limit;
}
// Writers are bounded by capacity and leave limit alone; what they wrote becomes readable only
// when a flip moves limit to the position.
inline bool CanWrite(const ByteCursor* c, int64_t n) {
  return n >= 0 && c->data && (int64_t)c->position + n <= (int64_t)c->capacity;
}

// Does no bounds check of its own: callers must have passed CanRead for the bytes first. The bytes
// 12 34 (hex) give 0x1234.
uint64_t ReadBE(ByteCursor* c, int n) {
  const uint8_t* p = c->data + c->position;
  uint64_t v = 0;
  for (int i = 0; i < n; i++) v = (v << 8) | p[i];
  c->position += n;
  return v;
}

// Walks from the last byte down, so the first byte ends up lowest: 12 34 (hex) gives 0x3412. Like
// ReadBE it relies on the caller's CanRead.
uint64_t ReadLE(ByteCursor* c, int n) {
  const uint8_t* p = c->data + c->position;
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | p[i];
  c->position += n;
  return v;
}

// Fills from the last byte back, taking the low 8 bits each time, so bits of v above n bytes are
// dropped: 0x1FF written with n = 1 stores FF. The check comes first, so a refused write changes
// neither bytes nor position.
int32_t WriteBE(uint64_t v, int n, ByteCursor* c) {
  if (!CanWrite(c, n)) return UTIL_ERR_FAILED;
  uint8_t* p = c->data + c->position;
  for (int i = n - 1; i >= 0; i--, v >>= 8) p[i] = (uint8_t)v;
  c->position += n;
  return 0;
}

int32_t WriteLE(uint64_t v, int n, ByteCursor* c) {
  if (!CanWrite(c, n)) return UTIL_ERR_FAILED;
  uint8_t* p = c->data + c->position;
  for (int i = 0; i < n; i++, v >>= 8) p[i] = (uint8_t)v;
  c->position += n;
  return 0;
}

// With delimiterCount 0, as Init leaves it, no byte is a delimiter and the skipping done by the
// parsers does nothing.
bool IsDelimiter(const ByteCursor* c, uint8_t b) {
  for (int32_t i = 0; i < c->delimiterCount; i++)
    if (c->delimiters[i] == b) return true;
  return false;
}

char LowerAscii(char ch) { return (ch >= 'A' && ch <= 'Z') ? (char)(ch - 'A' + 'a') : ch; }

// The first occurrence of n bytes of pat in [from, end) of data, or -1.
int32_t Search(const uint8_t* data, int32_t from, int32_t end, const uint8_t* pat, int32_t n) {
  // An empty pattern counts as not found; this also keeps pat[0] below from being read when there
  // is none.
  if (n <= 0) return -1;
  for (int32_t i = from; i + n <= end; i++)
    if (data[i] == pat[0] && memcmp(data + i, pat, (size_t)n) == 0) return i;
  return -1;
}

// Copies up to max accepted characters (never beyond limit) into text.
int32_t CopyNumber(const ByteCursor* c, char* text, int32_t max, bool (*accept)(char)) {
  // The position is left alone here; the number parsers add the returned count only once the
  // conversion has succeeded. text needs max + 1 bytes, for the NUL.
  int32_t n = 0;
  while (n < max && c->position + n < c->limit && accept((char)c->data[c->position + n])) {
    text[n] = (char)c->data[c->position + n];
    n++;
  }
  text[n] = '\0';
  return n;
}

bool DecimalChar(char ch) { return ch >= '0' && ch <= '9'; }
bool HexChar(char ch) { return DecimalChar(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }
bool FloatChar(char ch) { return DecimalChar(ch) || ch == '.'; }

// Shared by Printf and the Put...Text writers. It works in the space between position and
// capacity, whatever limit says.
int32_t FormatV(ByteCursor* c, const char* format, va_list args) {
  int32_t space = ByteCursorSpace(c);
  if (!c->data || space <= 0) return UTIL_ERR_FAILED;
  int n = vsnprintf((char*)c->data + c->position, (size_t)space, format, args);
  // vsnprintf returns the length the whole text needs without its NUL, so n == space is already
  // one byte too many: "12345" in 5 bytes of space is refused.
  if (n < 0 || n >= space) {
    // Leave the space as it was found: terminated where the text began.
    c->data[c->position] = '\0';
    return UTIL_ERR_FAILED;
  }
  // The NUL is not counted, so the next write starts on top of it and successive texts join into
  // one string.
  c->position += n;
  return n;
}

// Declared separately because the format attribute is not accepted in this place on a function
// definition. It lets the compiler check the arguments against the format.
int32_t FormatText(ByteCursor* c, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t FormatText(ByteCursor* c, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = FormatV(c, format, args);
  va_end(args);
  return n;
}

}  // namespace

int32_t ByteCursorInit(uint8_t* buffer, int32_t offset, int32_t length, int32_t capacity, ByteCursor* cursor) {
  if (!cursor) return UTIL_ERR_FAILED;
  // Cleared before the arguments are checked, so a failed Init leaves null data and zero limits,
  // which the bounds checks then refuse. Delimiters and marker start out empty too.
  memset(cursor, 0, sizeof *cursor);
  if (buffer) {
    if (offset < 0 || length < offset) return UTIL_ERR_FAILED;
    cursor->data = buffer + offset;
    cursor->limit = length - offset;
  } else {
    if (capacity < 0) return UTIL_ERR_FAILED;
    // calloc may return null for a size of 0, which would look like a failure, so at least one
    // byte is requested. Capacity still records 0 in that case.
    cursor->data = (uint8_t*)calloc(1, capacity > 0 ? (size_t)capacity : 1);
    if (!cursor->data) return UTIL_ERR_FAILED;
    cursor->ownsData = 1;
  }
  cursor->capacity = capacity;
  return 0;
}

// Without freeData this only rewinds: data, limit and capacity stay. In both cases the delimiters
// and the marker are kept.
int32_t ByteCursorReset(int32_t freeData, ByteCursor* cursor) {
  if (freeData) {
    // A cursor over a caller's block never frees it.
    if (cursor->ownsData) free(cursor->data);
    cursor->data = nullptr;
    cursor->capacity = 0;
    cursor->limit = 0;
    cursor->ownsData = 0;
  }
  cursor->position = 0;
  return 0;
}

// Ends the writing phase: after 12 bytes written, limit is 12 and reading starts at 0. A second
// flip before anything is read would set limit to 0 and hide the data.
int32_t ByteCursorFlip(ByteCursor* cursor) {
  cursor->limit = cursor->position;
  cursor->position = 0;
  return 0;
}

int32_t ByteCursorFlipText(ByteCursor* cursor) {
  // One byte beyond the text must be free for the NUL, so a completely full buffer is refused here
  // although Flip would take it. The NUL sits at limit and is not part of the readable bytes.
  if (cursor->position >= cursor->capacity || !cursor->data) return UTIL_ERR_NO_FIT;
  cursor->limit = cursor->position;
  cursor->data[cursor->limit] = 0;
  cursor->position = 0;
  return 0;
}

int32_t ByteCursorRewind(ByteCursor* cursor) {
  cursor->position = 0;
  return 0;
}

int32_t ByteCursorSetPosition(int32_t position, ByteCursor* cursor) {
  // Bounded by capacity rather than limit, since a writer may move anywhere in the buffer. Beyond
  // limit, Remaining turns negative and reads fail until the position comes back.
  if (position < 0 || position > cursor->capacity) return UTIL_ERR_FAILED;
  cursor->position = position;
  return 0;
}

int32_t ByteCursorSeekEnd(ByteCursor* cursor) {
  cursor->position = cursor->limit;
  return 0;
}

int32_t ByteCursorPosition(const ByteCursor* cursor) { return cursor->position; }
int32_t ByteCursorRemaining(const ByteCursor* cursor) { return cursor->limit - cursor->position; }
int32_t ByteCursorSpace(const ByteCursor* cursor) { return cursor->capacity - cursor->position; }
uint8_t* ByteCursorCurrent(const ByteCursor* cursor) { return cursor->data ? cursor->data + cursor->position : nullptr; }

int32_t ByteCursorSkip(int32_t n, ByteCursor* cursor) {
  int64_t p = (int64_t)cursor->position + n;
  // Out-of-range moves are clamped and still return 0. From position 8 with limit 10, a skip of 5
  // stops at 10; a position already beyond limit is pulled back to it, even for n = 0.
  if (p < 0) p = 0;
  if (p > cursor->limit) p = cursor->limit;
  cursor->position = (int32_t)p;
  return 0;
}

int32_t ByteCursorAdvance(int32_t n, ByteCursor* cursor) {
  if (n < 0) return UTIL_ERR_FAILED;
  int64_t p = (int64_t)cursor->position + n;
  if (p > cursor->capacity) p = cursor->capacity;
  cursor->position = (int32_t)p;
  return 0;
}

// Moves the unread bytes to the front, making room for FillFromFile, which appends at limit. With
// position 7 and limit 10, three bytes go to offset 0, limit becomes 3 and position 0. The ranges
// may overlap, hence memmove.
int32_t ByteCursorCompact(ByteCursor* cursor) {
  int32_t unread = cursor->limit - cursor->position;
  if (unread > 0 && cursor->position > 0) memmove(cursor->data, cursor->data + cursor->position, (size_t)unread);
  cursor->limit = unread > 0 ? unread : 0;
  cursor->position = 0;
  return 0;
}

// Opens or closes a gap inside the data. With limit and position at 10, from 4 and to 6, six bytes
// move to offsets 6 to 11, and limit and position become 12; offsets 4 and 5 keep their old bytes
// for the caller to overwrite. With to below from, the bytes between them are removed.
int32_t ByteCursorMoveTail(int32_t to, int32_t from, ByteCursor* cursor) {
  if (!cursor->data || to < 0 || from < 0 || from > cursor->limit) return UTIL_ERR_FAILED;
  int32_t tail = cursor->limit - from;
  if ((int64_t)to + tail > cursor->capacity) return UTIL_ERR_FAILED;
  int32_t shift = to - from;
  // The position moves with the tail and must stay inside the buffer: the
  // file writer reads up to it.
  int64_t moved = (int64_t)cursor->position + shift;
  if (moved < 0 || moved > cursor->capacity) return UTIL_ERR_FAILED;
  // Runs after both range checks, so a refused call leaves the buffer and the cursor as they were.
  if (tail > 0) memmove(cursor->data + to, cursor->data + from, (size_t)tail);
  cursor->limit += shift;
  cursor->position += shift;
  return 0;
}

int32_t ByteCursorAppendNul(ByteCursor* cursor) {
  if (!cursor->data || cursor->limit >= cursor->capacity) return UTIL_ERR_FAILED;
  // This NUL is counted in limit, unlike the one FlipText stores, so readers such as GetString can
  // find it.
  cursor->data[cursor->limit++] = 0;
  return 0;
}

int32_t ByteCursorFillFromFile(FILE* file, int32_t length, ByteCursor* cursor) {
  if (!file || !cursor->data || length < 0 || (int64_t)cursor->limit + length > cursor->capacity) return UTIL_ERR_FAILED;
  size_t got = fread(cursor->data + cursor->limit, 1, (size_t)length, file);
  // A short read is accepted and its count returned. End of file and a read error both end up here
  // when no byte arrived; asking for 0 bytes returns 0.
  if (got == 0 && length > 0) return UTIL_ERR_FAILED;
  cursor->limit += (int32_t)got;
  return (int32_t)got;
}

// The amount comes from position, not limit, so it is meant to run before a flip: after one,
// position is 0 and nothing is written. The cursor itself does not change.
int32_t ByteCursorWriteToFile(FILE* file, const ByteCursor* cursor) {
  if (!file || (!cursor->data && cursor->position > 0)) return UTIL_ERR_FAILED;
  if (cursor->position <= 0) return 0;
  size_t n = fwrite(cursor->data, 1, (size_t)cursor->position, file);
  return n == (size_t)cursor->position ? (int32_t)n : -1;
}

int32_t ByteCursorNoOp(void) { return 0; }

int32_t ByteCursorSetDelimiters(const uint8_t* bytes, int32_t count, ByteCursor* cursor) {
  if (count < 0 || (count > 0 && !bytes)) return UTIL_ERR_FAILED;
  // The delimiters array holds 8 bytes; entries beyond that are dropped without an error.
  if (count > 8) count = 8;
  if (count) memcpy(cursor->delimiters, bytes, (size_t)count);
  cursor->delimiterCount = count;
  return 0;
}

int32_t ByteCursorSkipDelimiters(ByteCursor* cursor) {
  while (cursor->position < cursor->limit && IsDelimiter(cursor, cursor->data[cursor->position])) cursor->position++;
  return 0;
}

// Compares ASCII letters without regard to case, unlike SkipPast and FindText, which match exact
// bytes. Delimiters skipped before the comparison stay skipped when it fails.
int32_t ByteCursorExpectText(const char* text, ByteCursor* cursor) {
  if (!text) return UTIL_ERR_FAILED;
  ByteCursorSkipDelimiters(cursor);
  int32_t len = (int32_t)strlen(text);
  // At least one byte must follow the text: four characters with exactly four bytes remaining are
  // refused.
  if (len >= ByteCursorRemaining(cursor)) return UTIL_ERR_FAILED;
  for (int32_t i = 0; i < len; i++)
    if (LowerAscii((char)cursor->data[cursor->position + i]) != LowerAscii(text[i])) return UTIL_ERR_FAILED;
  cursor->position += len;
  return 0;
}

// Moves just behind the first exact match at or after the position. When there is none, or text is
// empty, the position stays.
int32_t ByteCursorSkipPast(const char* text, ByteCursor* cursor) {
  if (!text || cursor->position >= cursor->limit) return UTIL_ERR_FAILED;
  int32_t len = (int32_t)strlen(text);
  int32_t at = Search(cursor->data, cursor->position, cursor->limit, (const uint8_t*)text, len);
  if (at < 0) return UTIL_ERR_FAILED;
  cursor->position = at + len;
  return 0;
}

// Reads unsigned decimal digits only, so "-5" fails at the sign. On failure the position stays at
// the start of the number, after any delimiters.
int32_t ByteCursorGetInt(int32_t* out, ByteCursor* cursor) {
  ByteCursorSkipDelimiters(cursor);
  if (!out || cursor->position >= cursor->limit) return UTIL_ERR_FAILED;
  char text[16];
  int32_t n = CopyNumber(cursor, text, 15, DecimalChar);
  if (n == 0) return UTIL_ERR_FAILED;
  // At most 15 digits reach this point, which a long long holds, so only the int range needs
  // testing: 2147483647 passes and 2147483648 is refused.
  long long v = strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return UTIL_ERR_FAILED;  // does not convert as an int
  *out = (int32_t)v;
  cursor->position += n;
  return 0;
}

// Takes bare hex digits in either case. An x is not among them, so a caller must step over a 0x
// prefix first.
int32_t ByteCursorGetHex(uint32_t* out, ByteCursor* cursor) {
  ByteCursorSkipDelimiters(cursor);
  if (!out || cursor->position >= cursor->limit) return UTIL_ERR_FAILED;
  char text[16];
  int32_t n = CopyNumber(cursor, text, 15, HexChar);
  if (n == 0) return UTIL_ERR_FAILED;
  // 15 hex digits are 60 bits and cannot overflow here; a value above FFFFFFFF is then refused.
  unsigned long long v = strtoull(text, nullptr, 16);
  if (v > UINT32_MAX) return UTIL_ERR_FAILED;
  *out = (uint32_t)v;
  cursor->position += n;
  return 0;
}

int32_t ByteCursorGetFloat(float* out, ByteCursor* cursor) {
  ByteCursorSkipDelimiters(cursor);
  if (!out || cursor->position >= cursor->limit) return UTIL_ERR_FAILED;
  char text[32];
  int32_t n = CopyNumber(cursor, text, 31, FloatChar);
  float v;
  // A lone "." passes FloatChar but does not convert, which is what the sscanf result catches.
  // Signs and exponents are not accepted characters, so the copy ends before them.
  if (n == 0 || sscanf(text, "%f", &v) != 1) return UTIL_ERR_FAILED;
  *out = v;
  cursor->position += n;
  return 0;
}

// The two steps are not undone together: when the text is found but no number follows, the
// position stays behind the text.
int32_t ByteCursorGetIntAfter(int32_t* out, const char* text, ByteCursor* cursor) {
  if (ByteCursorSkipPast(text, cursor) != 0) return UTIL_ERR_FAILED;
  return ByteCursorGetInt(out, cursor);
}

int32_t ByteCursorGetToken(char* buffer, int32_t bufferSize, uint8_t stopByte, ByteCursor* cursor) {
  ByteCursorSkipDelimiters(cursor);
  if (!buffer || bufferSize <= 0 || cursor->position >= cursor->limit) return UTIL_ERR_FAILED;
  int32_t n = 0;
  while (cursor->position + n < cursor->limit && cursor->data[cursor->position + n] != stopByte) n++;
  // Tells a token ended by the stop byte from one ended by limit, since only the first has an
  // extra byte to step over. With "name=value" and stop byte '=', the token is "name" and the
  // position moves by 5.
  bool atStop = cursor->position + n < cursor->limit;
  if (n == 0) {
    buffer[0] = '\0';
    if (atStop) cursor->position++;  // the stop byte itself
    return UTIL_ERR_FAILED;
  }
  if (n > bufferSize - 1) return UTIL_ERR_FAILED;  // refused rather than cut
  memcpy(buffer, cursor->data + cursor->position, (size_t)n);
  buffer[n] = '\0';
  cursor->position += n + (atStop ? 1 : 0);
  return 0;
}

int32_t ByteCursorGetString(char* destination, int32_t destinationSize, ByteCursor* cursor) {
  if (!destination || cursor->position >= cursor->limit) return UTIL_ERR_FAILED;
  const uint8_t* start = cursor->data + cursor->position;
  const void* nul = memchr(start, 0, (size_t)(cursor->limit - cursor->position));
  // The NUL must lie before limit, so an unterminated string at the end of the data is refused
  // instead of being read beyond it.
  if (!nul) return UTIL_ERR_FAILED;
  int32_t len = (int32_t)((const uint8_t*)nul - start);
  // The NUL needs room as well: "abc" takes a destination of 4 bytes, and the position then moves
  // by 4. When it does not fit, nothing is copied or moved.
  if (len + 1 > destinationSize) return UTIL_ERR_NO_FIT;
  memcpy(destination, start, (size_t)len + 1);
  cursor->position += len + 1;
  return 0;
}

// Delimiters are skipped only after the text has been passed, so "key: value" yields "value" when
// ':' and the space are delimiters and a NUL ends the data.
int32_t ByteCursorGetStringAfter(char* destination, int32_t destinationSize, const char* text, ByteCursor* cursor) {
  if (ByteCursorSkipPast(text, cursor) != 0) return UTIL_ERR_FAILED;
  ByteCursorSkipDelimiters(cursor);
  return ByteCursorGetString(destination, destinationSize, cursor);
}

int32_t ByteCursorFindText(const char* text, const ByteCursor* cursor) {
  if (!text || cursor->position >= cursor->limit) return UTIL_ERR_FAILED;
  // Searched as a text: up to a NUL, and never beyond the limit.
  const uint8_t* start = cursor->data + cursor->position;
  const void* nul = memchr(start, 0, (size_t)(cursor->limit - cursor->position));
  // An offset from data, like the bounds Search takes; the returned offset is relative to the
  // position instead, so a match at the position gives 0.
  int32_t end = nul ? (int32_t)((const uint8_t*)nul - cursor->data) : cursor->limit;
  int32_t at = Search(cursor->data, cursor->position, end, (const uint8_t*)text, (int32_t)strlen(text));
  return at < 0 ? -1 : at - cursor->position;
}

int32_t ByteCursorSetMarker(const uint8_t* bytes, int32_t length, ByteCursor* cursor) {
  if (length < 0 || (length > 0 && !bytes)) return UTIL_ERR_FAILED;
  // The marker array holds 4 bytes; a longer marker is cut to its first four.
  if (length > 4) length = 4;
  if (length) memcpy(cursor->marker, bytes, (size_t)length);
  cursor->markerLength = length;
  return 0;
}

// Returns an offset from data, whereas FindText counts from the position. With no marker set,
// Search gets length 0 and the result is -1.
int32_t ByteCursorFindMarker(const ByteCursor* cursor) {
  if (!cursor->data) return UTIL_ERR_FAILED;
  return Search(cursor->data, cursor->position, cursor->limit, cursor->marker, cursor->markerLength);
}

// Returns 0 even when the marker is absent and the position has not moved, so a caller that must
// know has to compare positions or call FindMarker.
int32_t ByteCursorSkipToMarkerEnd(ByteCursor* cursor) {
  int32_t at = ByteCursorFindMarker(cursor);
  if (at >= 0) cursor->position = at + cursor->markerLength;
  return 0;
}

int32_t ByteCursorFindTextBeforeMarker(const char* text, const ByteCursor* cursor) {
  int32_t marker = ByteCursorFindMarker(cursor);
  if (!text || marker < 0) return UTIL_ERR_FAILED;
  int32_t at = Search(cursor->data, cursor->position, cursor->limit, (const uint8_t*)text, (int32_t)strlen(text));
  if (at < 0 || at >= marker + cursor->markerLength) return UTIL_ERR_FAILED;
  // Relative to the position, as in FindText, although marker and at are offsets from data.
  return at - cursor->position;
}

// In these readers a result of 0 may be a stored zero or a read that did not fit. Callers that
// must tell them apart check Remaining first, as a failed read does not move the position.
uint8_t ByteCursorGetU8(ByteCursor* c) { return CanRead(c, 1) ? (uint8_t)ReadBE(c, 1) : 0; }
uint16_t ByteCursorGetU16BE(ByteCursor* c) { return CanRead(c, 2) ? (uint16_t)ReadBE(c, 2) : 0; }
uint16_t ByteCursorGetU16LE(ByteCursor* c) { return CanRead(c, 2) ? (uint16_t)ReadLE(c, 2) : 0; }
uint32_t ByteCursorGetU24BE(ByteCursor* c) { return CanRead(c, 3) ? (uint32_t)ReadBE(c, 3) : 0; }
uint32_t ByteCursorGetU24LE(ByteCursor* c) { return CanRead(c, 3) ? (uint32_t)ReadLE(c, 3) : 0; }
uint32_t ByteCursorGetU32BE(ByteCursor* c) { return CanRead(c, 4) ? (uint32_t)ReadBE(c, 4) : 0; }
uint32_t ByteCursorGetU32LE(ByteCursor* c) { return CanRead(c, 4) ? (uint32_t)ReadLE(c, 4) : 0; }
uint64_t ByteCursorGetU64BE(ByteCursor* c) { return CanRead(c, 8) ? ReadBE(c, 8) : 0; }
uint64_t ByteCursorGetU64LE(ByteCursor* c) { return CanRead(c, 8) ? ReadLE(c, 8) : 0; }

// Copies the 8 bytes in the machine's own byte order, matching PutDouble, so the value survives
// only between machines of the same order. memcpy also copes with a position that is not aligned
// for a double.
double ByteCursorGetDouble(ByteCursor* c) {
  if (!CanRead(c, 8)) return 0.0;
  double v;
  memcpy(&v, c->data + c->position, 8);
  c->position += 8;
  return v;
}

int32_t ByteCursorGet4Bytes(void* destination, ByteCursor* c) { return ByteCursorGetBytes(destination, 4, c); }

int32_t ByteCursorGetBytesRaw(void* destination, int32_t n, ByteCursor* c) {
  return ByteCursorGetBytes(destination, n, c);
}

int32_t ByteCursorGetBytes(void* destination, int32_t n, ByteCursor* c) {
  // CanRead also refuses a negative n, which would otherwise turn into a huge size_t in memcpy.
  if (!destination || !CanRead(c, n)) return UTIL_ERR_FAILED;
  memcpy(destination, c->data + c->position, (size_t)n);
  c->position += n;
  return n;
}

int32_t ByteCursorGetLengthPrefixed(void* destination, int32_t destinationSize, ByteCursor* c) {
  // Makes sure of the four length bytes before they are read; the payload is checked below, once
  // its length is known.
  if (!destination || !CanRead(c, 4)) return UTIL_ERR_FAILED;
  const uint8_t* p = c->data + c->position;
  // The prefix is only looked at, not consumed, so a refusal leaves the position in front of it.
  // The bytes 00 00 00 05 give n = 5, and on success the position moves by 9.
  uint32_t n = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
  // The length comes from the input: it must fit both the block and the
  // caller's buffer.
  if (n > (uint32_t)INT32_MAX || (int32_t)n > destinationSize || !CanRead(c, 4 + (int64_t)n)) return UTIL_ERR_FAILED;
  memcpy(destination, p + 4, n);
  c->position += 4 + (int32_t)n;
  return (int32_t)n;
}

// The whole array is checked before the first value is read, so either every value is stored or
// none is. The 64-bit product keeps a large count from wrapping.
#define ARRAY_READER(name, type, width, reader)                       \
  int32_t name(type* values, int32_t count, ByteCursor* c) {          \
    if (!values || count < 0 || !CanRead(c, (int64_t)count * width)) \
      return UTIL_ERR_FAILED;                                                      \
    for (int32_t i = 0; i < count; i++) values[i] = (type)reader(c, width); \
    return count;                                                     \
  }

ARRAY_READER(ByteCursorGetU16BEArray, uint16_t, 2, ReadBE)
ARRAY_READER(ByteCursorGetU16LEArray, uint16_t, 2, ReadLE)
ARRAY_READER(ByteCursorGetU32BEArray, uint32_t, 4, ReadBE)
ARRAY_READER(ByteCursorGetU32LEArray, uint32_t, 4, ReadLE)

int32_t ByteCursorGetU32BEPairs(uint32_t* pairs, int32_t count, ByteCursor* c) {
  // Keeps count * 2 within an int32_t. The result counts pairs: for count 3, six values or 24
  // bytes are read and 3 is returned.
  if (count < 0 || count > INT32_MAX / 2) return UTIL_ERR_FAILED;
  return ByteCursorGetU32BEArray(pairs, count * 2, c) < 0 ? -1 : count;
}

int32_t ByteCursorGetU32LEPairs(uint32_t* pairs, int32_t count, ByteCursor* c) {
  if (count < 0 || count > INT32_MAX / 2) return UTIL_ERR_FAILED;
  return ByteCursorGetU32LEArray(pairs, count * 2, c) < 0 ? -1 : count;
}

// The Write and Put forms of the same width and byte order behave alike. Those narrower than 32
// bits keep only the low bits of the value, without an error.
int32_t ByteCursorWriteU8(uint32_t v, ByteCursor* c) { return WriteBE(v, 1, c); }
int32_t ByteCursorPutU8(uint32_t v, ByteCursor* c) { return WriteBE(v, 1, c); }
int32_t ByteCursorWriteU16BE(uint32_t v, ByteCursor* c) { return WriteBE(v, 2, c); }
int32_t ByteCursorWriteU16LE(uint32_t v, ByteCursor* c) { return WriteLE(v, 2, c); }
int32_t ByteCursorPutU16BE(uint32_t v, ByteCursor* c) { return WriteBE(v, 2, c); }
int32_t ByteCursorPutU24BE(uint32_t v, ByteCursor* c) { return WriteBE(v, 3, c); }
int32_t ByteCursorPutU24LE(uint32_t v, ByteCursor* c) { return WriteLE(v, 3, c); }
int32_t ByteCursorWriteU32BE(uint32_t v, ByteCursor* c) { return WriteBE(v, 4, c); }
int32_t ByteCursorWriteU32LE(uint32_t v, ByteCursor* c) { return WriteLE(v, 4, c); }
int32_t ByteCursorPutU32BE(uint32_t v, ByteCursor* c) { return WriteBE(v, 4, c); }
int32_t ByteCursorPutU32LE(uint32_t v, ByteCursor* c) { return WriteLE(v, 4, c); }
int32_t ByteCursorWriteU64BE(uint64_t v, ByteCursor* c) { return WriteBE(v, 8, c); }
int32_t ByteCursorWriteU64LE(uint64_t v, ByteCursor* c) { return WriteLE(v, 8, c); }

// Stores the machine's own byte order, for GetDouble to read back; it is not one of the
// fixed-order formats.
int32_t ByteCursorPutDouble(double value, ByteCursor* c) {
  if (!CanWrite(c, 8)) return UTIL_ERR_FAILED;
  memcpy(c->data + c->position, &value, 8);
  c->position += 8;
  return 0;
}

int32_t ByteCursorWriteBytes(const void* source, int32_t n, ByteCursor* c) {
  if ((!source && n > 0) || !CanWrite(c, n)) return UTIL_ERR_FAILED;
  // With n = 0 the source may be null, and memcpy must not be given a null pointer even for no
  // bytes.
  if (n) memcpy(c->data + c->position, source, (size_t)n);
  c->position += n;
  return 0;
}

int32_t ByteCursorWriteBytesReversed(const void* source, int32_t n, ByteCursor* c) {
  if ((!source && n > 0) || !CanWrite(c, n)) return UTIL_ERR_FAILED;
  const uint8_t* s = (const uint8_t*)source;
  // The last source byte is stored first: 01 02 03 becomes 03 02 01.
  for (int32_t i = 0; i < n; i++) c->data[c->position + i] = s[n - 1 - i];
  c->position += n;
  return 0;
}

int32_t ByteCursorWriteBytesChecked(const void* source, int32_t n, ByteCursor* c) {
  return ByteCursorWriteBytes(source, n, c) == 0 ? n : -1;
}

int32_t ByteCursorFill(uint8_t byte, int32_t n, ByteCursor* c) {
  if (!CanWrite(c, n)) return UTIL_ERR_FAILED;
  memset(c->data + c->position, byte, (size_t)n);
  c->position += n;
  return 0;
}

int32_t ByteCursorPutLengthPrefixed(const void* source, int32_t n, ByteCursor* c) {
  // Room for the prefix and the payload is tested together, so a block too long for the buffer
  // does not leave a lone prefix behind.
  if ((!source && n > 0) || !CanWrite(c, 4 + (int64_t)n)) return UTIL_ERR_FAILED;
  WriteBE((uint32_t)n, 4, c);
  return ByteCursorWriteBytes(source, n, c);
}

int32_t ByteCursorWriteString(const char* text, ByteCursor* c) {
  if (!text) return UTIL_ERR_FAILED;
  // The NUL is written and counted, so "abc" advances by 4; the formatted writers leave theirs
  // uncounted.
  int32_t n = (int32_t)strlen(text) + 1;
  return ByteCursorWriteBytes(text, n, c) == 0 ? n : -1;
}

int32_t ByteCursorWriteFourCC(const char* text, ByteCursor* c) {
  if (!text || !CanWrite(c, 4)) return UTIL_ERR_FAILED;
  uint8_t code[4] = {0, 0, 0, 0};
  // Stops at the end of a short text, so "ab" is stored as a, b, 0, 0 and nothing after its NUL is
  // read.
  for (int i = 0; i < 4 && text[i]; i++) code[i] = (uint8_t)text[i];
  ByteCursorWriteBytes(code, 4, c);
  return 4;
}

// Used in two steps for a size known only later. At position 10, a call with -1 returns 10 and
// moves to 14; after 20 bytes of body, a call with value 20 and offset 10 fills the gap, and the
// position stays at 34. Since -1 selects the first step, it cannot be stored as a value.
int32_t ByteCursorPatchU32BE(int32_t value, int32_t offset, ByteCursor* c) {
  if (value == -1) {
    // Saved first, because WriteBE moves the position.
    int32_t at = c->position;
    return WriteBE(0, 4, c) == 0 ? at : -1;
  }
  if (!c->data || offset < 0 || (int64_t)offset + 4 > c->capacity) return UTIL_ERR_FAILED;
  uint32_t v = (uint32_t)value;
  c->data[offset] = (uint8_t)(v >> 24);
  c->data[offset + 1] = (uint8_t)(v >> 16);
  c->data[offset + 2] = (uint8_t)(v >> 8);
  c->data[offset + 3] = (uint8_t)v;
  return 4;
}

int32_t ByteCursorPrintf(ByteCursor* cursor, const char* format, ...) {
  if (!format) return UTIL_ERR_FAILED;
  va_list args;
  va_start(args, format);
  int32_t n = FormatV(cursor, format, args);
  va_end(args);
  return n;
}

int32_t ByteCursorPutIntText(int32_t value, ByteCursor* cursor) { return FormatText(cursor, "%d", value); }

int32_t ByteCursorPutInt64Text(int64_t value, ByteCursor* cursor) {
  // int64_t is long on some platforms and long long on others; the cast makes the argument match
  // %lld on both.
  return FormatText(cursor, "%lld", (long long)value);
}

// %f prints six decimals, so 0.5 becomes "0.500000" and advances by 8.
int32_t ByteCursorPutDoubleText(double value, ByteCursor* cursor) { return FormatText(cursor, "%f", value); }
