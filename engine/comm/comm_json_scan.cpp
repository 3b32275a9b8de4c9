// CommJsonScan: the strict reply scanner and its blocks (see the header).
#include "engine/comm/comm_json_scan.h"

#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <utility>

// Reads a reply by recursive descent, writing cJSON records and decoded texts side by side into
// blocks that are released together. Read tries Scan first and turns to cJSON_Parse when that
// gives null. Scan drops the previous reply, then CommJsonScanner goes from Value into Members,
// Text or Number; each returns the position after what it read, or null, which ends the whole
// scan. Release may leave one block as the thread's spare, where the next scan looks before it
// allocates.
struct CommJsonScan::Block {
  Block* next;
  size_t size;  // bytes after the header
  char* Data() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

// A reply of a few hundred values fits the first block; larger replies
// double the block up to the largest. A thread keeps its largest block up
// to the spare limit for its next reply.
const size_t kScanFirstBlock = 16 * 1024;
const size_t kScanLargestBlock = 1024 * 1024;
const size_t kScanSpareLimit = 256 * 1024;
// Integers of up to this many digits are exact as doubles: read without
// strtod, to the same value.
const size_t kScanExactDigits = 15;

struct ScanSpare {
  CommJsonScan::Block* block = nullptr;
  ~ScanSpare() { free(block); }
};

}  // namespace

// The scanner of one text; friend of CommJsonScan for its blocks.
struct CommJsonScanner {
  CommJsonScan* owner;
  // One past the last character. The text need not be terminated, so a position is compared with
  // this before it is read.
  const char* end;

  static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  const char* SkipBlanks(const char* p) const {
    while (p < end && Blank(*p)) ++p;
    return p;
  }
  // -1 unless p holds four hexadecimal digits.
  static int32_t Hex4(const char* p) {
    int32_t h = 0;
    for (int i = 0; i < 4; ++i) {
      char c = p[i];
      int32_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      h = h * 16 + d;
    }
    return h;
  }
  // Returns the number of bytes written, 1 to 4. U+20AC takes the three-byte branch and becomes E2
  // 82 AC.
  static size_t PutUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
      out[0] = (char)cp;
      return 1;
    }
    if (cp < 0x800) {
      out[0] = (char)(0xC0 | (cp >> 6));
      out[1] = (char)(0x80 | (cp & 0x3F));
      return 2;
    }
    if (cp < 0x10000) {
      out[0] = (char)(0xE0 | (cp >> 12));
      out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
      out[2] = (char)(0x80 | (cp & 0x3F));
      return 3;
    }
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
  }

  cJSON* NewItem() {
    cJSON* item = static_cast<cJSON*>(owner->Take(sizeof(cJSON)));
    if (item != nullptr) memset(item, 0, sizeof(cJSON));
    return item;
  }

  // p at the opening quote; *out the decoded, terminated text.
  const char* Text(const char* p, char** out) {
    const char* start = ++p;
    bool escaped = false;
    while (p < end && *p != '"') {
      unsigned char c = (unsigned char)*p;
      if (c < 0x20) return nullptr;
      if (c == '\\') {
        escaped = true;
        // Steps over the escaped character, so that an escaped quote does not end the text.
        // Whether the escape is a known one is settled in the second pass.
        if (++p >= end) return nullptr;
      }
      ++p;
    }
    if (p >= end) return nullptr;
    const char* close = p;
    size_t raw = (size_t)(close - start);
    char* text = static_cast<char*>(owner->Take(raw + 1));
    if (text == nullptr) return nullptr;
    if (!escaped) {
      memcpy(text, start, raw);
      text[raw] = '\0';
      *out = text;
      return close + 1;
    }
    char* w = text;
    for (const char* r = start; r < close;) {
      if (*r != '\\') {
        *w++ = *r++;
        continue;
      }
      // r[1] lies before close, because the first pass skipped a character after each backslash.
      char e = r[1];
      r += 2;
      switch (e) {
        case 'b': *w++ = '\b'; continue;
        case 'f': *w++ = '\f'; continue;
        case 'n': *w++ = '\n'; continue;
        case 'r': *w++ = '\r'; continue;
        case 't': *w++ = '\t'; continue;
        case '"': case '\\': case '/': *w++ = e; continue;
        case 'u': break;
        default: return nullptr;
      }
      if (close - r < 4) return nullptr;
      int32_t first = Hex4(r);
      r += 4;
      if (first <= 0 || (first >= 0xDC00 && first <= 0xDFFF)) return nullptr;
      uint32_t cp = (uint32_t)first;
      if (first >= 0xD800 && first <= 0xDBFF) {
        if (close - r < 6 || r[0] != '\\' || r[1] != 'u') return nullptr;
        int32_t second = Hex4(r + 2);
        if (second < 0xDC00 || second > 0xDFFF) return nullptr;
        r += 6;
        // Joins ten bits from each half: D83D and DE00 give 0x3D << 10 | 0x200 = 0xF600, and
        // adding 0x10000 makes U+1F600.
        cp = 0x10000 + ((((uint32_t)first & 0x3FF) << 10) | ((uint32_t)second & 0x3FF));
      }
      w += PutUtf8(cp, w);
    }
    *w++ = '\0';
    // The text was the last taken: its unused tail goes back (aligned).
    owner->free_ = text + ((size_t)(w - text) + COMM_JSON_SCAN_ALIGN - 1) / COMM_JSON_SCAN_ALIGN * COMM_JSON_SCAN_ALIGN;
    *out = text;
    return close + 1;
  }

  const char* Number(const char* p, cJSON* item) {
    const char* start = p;
    if (p < end && *p == '-') ++p;
    if (p >= end || !Digit(*p)) return nullptr;
    if (*p == '0') {
      // No digit may follow a leading zero: "012" ends after the 0, and the caller then refuses
      // the 1.
      ++p;
    } else {
      while (p < end && Digit(*p)) ++p;
    }
    bool integral = true;
    if (p < end && *p == '.') {
      integral = false;
      if (++p >= end || !Digit(*p)) return nullptr;
      while (p < end && Digit(*p)) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      integral = false;
      if (++p < end && (*p == '+' || *p == '-')) ++p;
      if (p >= end || !Digit(*p)) return nullptr;
      while (p < end && Digit(*p)) ++p;
    }
    size_t n = (size_t)(p - start);
    if (n > COMM_JSON_SCAN_NUMBER_CHARS) return nullptr;
    bool negative = *start == '-';
    double number;
    // Fifteen digits reach at most 999999999999999, below 2^53, so neither the int64_t sum nor its
    // conversion to double loses anything.
    if (integral && n - (negative ? 1 : 0) <= kScanExactDigits) {
      int64_t v = 0;
      for (const char* d = start + (negative ? 1 : 0); d < p; ++d) v = v * 10 + (*d - '0');
      // Negated as a double, so that "-0" keeps its sign as it does with strtod.
      number = negative ? -(double)v : (double)v;
    } else {
      // As the library reads it: strtod with the locale's decimal point.
      char buffer[COMM_JSON_SCAN_NUMBER_CHARS + 1];
      char point = localeconv()->decimal_point[0];
      for (size_t i = 0; i < n; ++i) buffer[i] = start[i] == '.' ? point : start[i];
      buffer[n] = '\0';
      char* after = nullptr;
      number = strtod(buffer, &after);
      if (after != buffer + n) return nullptr;
    }
    item->type = cJSON_Number;
    item->valuedouble = number;
    // Saturates because converting an out-of-range double to int is undefined: 3000000000 gives
    // INT_MAX.
    item->valueint = number >= INT_MAX ? INT_MAX : number <= (double)INT_MIN ? INT_MIN : (int)number;
    return p;
  }

  // p at '[' or '{'.
  const char* Members(const char* p, int32_t depth, cJSON* item, bool object) {
    // The root has depth 0, so 1000 nested containers pass and the next one is refused. This also
    // bounds the recursion between Value and Members.
    if (depth >= COMM_JSON_SCAN_DEPTH) return nullptr;
    item->type = object ? cJSON_Object : cJSON_Array;
    const char close = object ? '}' : ']';
    p = SkipBlanks(p + 1);
    if (p < end && *p == close) return p + 1;
    cJSON* last = nullptr;
    for (;;) {
      cJSON* child = NewItem();
      if (child == nullptr) return nullptr;
      if (object) {
        // This also refuses a comma right before the closing brace; in an array, Value refuses the
        // bracket there.
        if (p >= end || *p != '"') return nullptr;
        p = Text(p, &child->string);
        if (p == nullptr) return nullptr;
        p = SkipBlanks(p);
        if (p >= end || *p != ':') return nullptr;
        p = SkipBlanks(p + 1);
      }
      p = Value(p, depth + 1, child);
      if (p == nullptr) return nullptr;
      if (last == nullptr) {
        item->child = child;
      } else {
        last->next = child;
        child->prev = last;
      }
      last = child;
      // Updated for each child, so the first child's prev names the last one; an only child names
      // itself.
      item->child->prev = last;
      p = SkipBlanks(p);
      if (p < end && *p == ',') {
        p = SkipBlanks(p + 1);
        continue;
      }
      if (p < end && *p == close) return p + 1;
      return nullptr;
    }
  }

  static bool Word(const char* p, const char* end, const char* word, size_t n) {
    // The length test comes first so that memcmp stays inside the text. What follows the word is
    // left to the caller: "truex" passes here and is refused at the x.
    return (size_t)(end - p) >= n && memcmp(p, word, n) == 0;
  }

  // depth: the containers around the value.
  const char* Value(const char* p, int32_t depth, cJSON* item) {
    if (p >= end) return nullptr;
    switch (*p) {
      case '{': return Members(p, depth, item, true);
      case '[': return Members(p, depth, item, false);
      case '"':
        item->type = cJSON_String;
        return Text(p, &item->valuestring);
      case 't':
        if (!Word(p, end, "true", 4)) return nullptr;
        item->type = cJSON_True;
        item->valueint = 1;
        return p + 4;
      case 'f':
        if (!Word(p, end, "false", 5)) return nullptr;
        item->type = cJSON_False;
        return p + 5;
      case 'n':
        if (!Word(p, end, "null", 4)) return nullptr;
        item->type = cJSON_NULL;
        return p + 4;
      default:
        return Number(p, item);
    }
  }
};

namespace {
// Release uses the spare of the thread it runs on, so a reader destroyed on another thread leaves
// its block there. The spare is freed when its thread ends.
thread_local ScanSpare t_scanSpare;
}  // namespace

CommJsonScan::~CommJsonScan() { Release(); }

void CommJsonScan::Release() {
  while (blocks_ != nullptr) {
    Block* b = blocks_;
    blocks_ = b->next;
    // Keeps the largest block within the limit. With no spare yet and blocks of 64, 32 and 16 KB,
    // the 64 KB one becomes the spare and the others are freed. After a swap, b is the old spare
    // or null, and free accepts both.
    if (b->size <= kScanSpareLimit && (t_scanSpare.block == nullptr || t_scanSpare.block->size < b->size)) {
      std::swap(b, t_scanSpare.block);
    }
    free(b);
  }
  free_ = end_ = nullptr;
  if (parsed_ != nullptr) cJSON_Delete(parsed_);
  parsed_ = nullptr;
  scanned_ = false;
}

void* CommJsonScan::TakeFromNewBlock(size_t bytes) {
  // Sizes run 16 KB, 32 KB and so on up to 1 MB; a single request above that gets a block of its
  // own size. A larger spare keeps its size, so the next doubling starts from there.
  size_t size = blocks_ == nullptr ? kScanFirstBlock : blocks_->size * 2;
  if (size > kScanLargestBlock) size = kScanLargestBlock;
  if (size < bytes) size = bytes;
  Block* b = nullptr;
  if (t_scanSpare.block != nullptr && t_scanSpare.block->size >= size) {
    std::swap(b, t_scanSpare.block);
  } else {
    b = static_cast<Block*>(malloc(sizeof(Block) + size));
    if (b == nullptr) return nullptr;
    b->size = size;
  }
  b->next = blocks_;
  blocks_ = b;
  free_ = b->Data() + bytes;
  end_ = b->Data() + b->size;
  return b->Data();
}

const cJSON* CommJsonScan::Scan(const char* text, size_t length) {
  Release();
  if (text == nullptr) return nullptr;
  CommJsonScanner scanner{this, text + length};
  cJSON* root = scanner.NewItem();
  if (root == nullptr) return nullptr;
  const char* p = scanner.Value(scanner.SkipBlanks(text), 0, root);
  // Only blanks may follow the root value. On a refusal the records made so far are dropped at
  // once.
  if (p == nullptr || scanner.SkipBlanks(p) != text + length) {
    Release();
    return nullptr;
  }
  return root;
}

const cJSON* CommJsonScan::Read(const char* text) {
  if (text == nullptr) {
    Release();
    return nullptr;
  }
  const cJSON* root = Scan(text, strlen(text));
  if (root != nullptr) {
    scanned_ = true;
    return root;
  }
  // Scan has released everything by now, so no earlier tree is overwritten and scanned_ is already
  // false.
  parsed_ = cJSON_Parse(text);
  return parsed_;
}
