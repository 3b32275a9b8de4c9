// The JSON of a request body as text.
#include "engine/comm/comm_json_text.h"

#include <float.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

namespace {

// The most bytes a number prints as ("%1.17g" of a double: sign, 17
// digits, point and a four-character exponent), or "null".
const size_t kNumberMost = 32;

// Writes the decimal text of an int, as "%d" writes it; returns the end.
char* WriteInt(int value, char* out) {
  char digits[12];
  int n = 0;
  unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
  do {
    digits[n++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *out++ = '-';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// The int cJSON keeps beside a number (saturated at the int's bounds).
int SaturatedInt(double value) {
  if (value >= INT_MAX) return INT_MAX;
  if (value <= (double)INT_MIN) return INT_MIN;
  return (int)value;
}

bool CloseEnough(double a, double b) {
  double larger = fabs(a) > fabs(b) ? fabs(a) : fabs(b);
  return fabs(a - b) <= larger * DBL_EPSILON;
}

// Writes a printed number; its decimal separator is '.' whatever the
// locale says. Returns the end.
char* WritePrinted(const char* text, char* out) {
  const struct lconv* conv = localeconv();
  char point = conv != nullptr && conv->decimal_point != nullptr ? conv->decimal_point[0] : '.';
  for (const char* p = text; *p != '\0'; ++p) *out++ = *p == point ? '.' : *p;
  return out;
}

// Writes the number as cJSON prints a number item holding value (room for
// kNumberMost bytes); returns the end.
char* WriteNumber(double value, char* out) {
  if (isnan(value) || isinf(value)) {
    memcpy(out, "null", 4);
    return out + 4;
  }
  int whole = SaturatedInt(value);
  if (value == (double)whole) return WriteInt(whole, out);
  char text[kNumberMost];
  snprintf(text, sizeof(text), "%1.15g", value);
  double back = 0;
  if (sscanf(text, "%lg", &back) != 1 || !CloseEnough(back, value)) snprintf(text, sizeof(text), "%1.17g", value);
  return WritePrinted(text, out);
}

}  // namespace

void CommJsonAppendNumber(double value, std::string* out) {
  char text[kNumberMost];
  char* end = WriteNumber(value, text);
  out->append(text, (size_t)(end - text));
}

namespace {

// The most bytes one text byte prints as (a control byte as \u00XX).
const size_t kEscapedByteMost = 6;
// The most bytes a node prints besides its texts: quotes or brackets, the
// comma before it, the colon after its name, and its number or
// true/false/null.
const size_t kNodeFrameMost = kNumberMost + 8;
// A tree keeps the room of its prints up to this size (a few kilobytes
// serve most requests); a larger print gets room of its own, freed after.
const size_t kPrintRoomKept = 64 * 1024;

// Writes text as a JSON string at out (room for kEscapedByteMost * size + 2
// bytes); returns the end.
char* WriteString(const char* text, size_t size, char* out) {
  static const char kHex[] = "0123456789abcdef";
  *out++ = '"';
  const unsigned char* p = (const unsigned char*)text;
  const unsigned char* end = p + size;
  while (p < end) {
    // Runs of plain bytes (UTF-8 included) go in at once.
    const unsigned char* run = p;
    while (p < end && *p > 31 && *p != '"' && *p != '\\') ++p;
    if (p > run) {
      memcpy(out, run, (size_t)(p - run));
      out += p - run;
    }
    if (p == end) break;
    unsigned char c = *p++;
    *out++ = '\\';
    switch (c) {
      case '"': *out++ = '"'; break;
      case '\\': *out++ = '\\'; break;
      case '\b': *out++ = 'b'; break;
      case '\f': *out++ = 'f'; break;
      case '\n': *out++ = 'n'; break;
      case '\r': *out++ = 'r'; break;
      case '\t': *out++ = 't'; break;
      default:
        out[0] = 'u';
        out[1] = '0';
        out[2] = '0';
        out[3] = kHex[c >> 4];
        out[4] = kHex[c & 15];
        out += 5;
        break;
    }
  }
  *out++ = '"';
  return out;
}

}  // namespace

void CommJsonAppendString(const char* text, size_t size, std::string* out) {
  size_t start = out->size();
  out->resize(start + kEscapedByteMost * size + 2);
  char* end = WriteString(text, size, &(*out)[start]);
  out->resize((size_t)(end - out->data()));
}

void CommJsonTree::Clear() {
  nodes_.clear();
  texts_.clear();
}

int32_t CommJsonTree::NewNode(CommJsonKind kind) {
  if (nodes_.size() >= (size_t)INT32_MAX) return kCommJsonNone;
  nodes_.push_back(Node{kind, kCommJsonNone, kCommJsonNone, kCommJsonNone, kNoText, 0, kNoText, 0, 0.0});
  return (int32_t)(nodes_.size() - 1);
}

uint32_t CommJsonTree::Keep(const char* text, size_t size) {
  if (texts_.size() + size + 1 >= (size_t)kNoText) return kNoText;
  uint32_t at = (uint32_t)texts_.size();
  texts_.append(text, size);
  texts_.push_back('\0');
  return at;
}

int32_t CommJsonTree::NewString(const char* text) {
  if (text == nullptr) text = "";
  return NewString(text, strlen(text));
}

int32_t CommJsonTree::NewString(const char* text, size_t size) {
  if (text == nullptr) return NewString("");
  uint32_t at = Keep(text, size);
  if (at == kNoText) return kCommJsonNone;
  int32_t node = NewNode(kCommJsonString);
  if (node == kCommJsonNone) return node;
  nodes_[node].text = at;
  nodes_[node].textSize = (uint32_t)size;
  return node;
}

int32_t CommJsonTree::NewNumber(double value) {
  int32_t node = NewNode(kCommJsonNumber);
  if (node != kCommJsonNone) nodes_[node].number = value;
  return node;
}

int32_t CommJsonTree::NewRaw(const char* text) {
  if (text == nullptr) return kCommJsonNone;
  int32_t node = NewString(text);
  if (node != kCommJsonNone) nodes_[node].kind = kCommJsonRaw;
  return node;
}

int32_t CommJsonTree::NewParsed(const char* text) {
  cJSON* parsed = cJSON_Parse(text);
  if (parsed == nullptr) return kCommJsonNone;
  char* printed = cJSON_PrintUnformatted(parsed);
  cJSON_Delete(parsed);
  if (printed == nullptr) return kCommJsonNone;
  int32_t node = NewRaw(printed);
  cJSON_free(printed);
  return node;
}

int CommJsonTree::Add(int32_t container, const char* name, int32_t item) {
  if (!Valid(container) || !Valid(item) || item == container) return -1;
  Node& c = nodes_[container];
  if (c.kind != kCommJsonObject && c.kind != kCommJsonArray) return -1;
  if (c.kind == kCommJsonObject) {
    if (name == nullptr) return -1;
    size_t size = strlen(name);
    uint32_t at = Keep(name, size);
    if (at == kNoText) return -1;
    nodes_[item].name = at;
    nodes_[item].nameSize = (uint32_t)size;
  }
  if (c.last == kCommJsonNone) {
    c.first = item;
  } else {
    nodes_[c.last].next = item;
  }
  c.last = item;
  return 0;
}

int32_t CommJsonTree::Member(int32_t object, const char* name) const {
  if (!IsObject(object) || name == nullptr) return kCommJsonNone;
  for (int32_t i = nodes_[object].first; i != kCommJsonNone; i = nodes_[i].next) {
    if (nodes_[i].name != kNoText && strcmp(texts_.c_str() + nodes_[i].name, name) == 0) return i;
  }
  return kCommJsonNone;
}

int CommJsonTree::Print(int32_t node, std::string* out) const {
  if (!Valid(node) || out == nullptr) return -1;
  // Written straight into room sized for every text and node of the tree
  // printed once (kept from one print to the next), then appended: no byte
  // goes in one by one. A node checks its room before it writes, so a tree
  // that would print a node twice is refused rather than overrun.
  size_t need = kEscapedByteMost * texts_.size() + kNodeFrameMost * nodes_.size() + 2;
  std::vector<char> large;  // the room of a print too large to keep
  char* begin;
  if (need <= kPrintRoomKept) {
    if (printRoom_.size() < need) printRoom_.resize(need);
    begin = printRoom_.data();
  } else {
    large.resize(need);
    begin = large.data();
  }
  const char* limit = begin + need;
  char* end = Fits(node, begin, limit) ? PrintNode(node, begin, limit) : nullptr;
  if (end == nullptr) return -1;
  out->append(begin, (size_t)(end - begin));
  return 0;
}

bool CommJsonTree::Fits(int32_t node, const char* out, const char* limit) const {
  const Node& n = nodes_[node];
  size_t most = kNodeFrameMost + kEscapedByteMost * (n.textSize + (n.name != kNoText ? n.nameSize : 0));
  return out != nullptr && (size_t)(limit - out) >= most;
}

char* CommJsonTree::PrintNode(int32_t node, char* out, const char* limit) const {
  const Node& n = nodes_[node];
  switch (n.kind) {
    case kCommJsonObject:
    case kCommJsonArray: {
      bool object = n.kind == kCommJsonObject;
      *out++ = object ? '{' : '[';
      for (int32_t i = n.first; i != kCommJsonNone; i = nodes_[i].next) {
        // The room of the comma, the name and the item, checked before any
        // of them is written.
        if (!Fits(i, out, limit)) return nullptr;
        if (i != n.first) *out++ = ',';
        if (object) {
          out = WriteString(texts_.data() + nodes_[i].name, nodes_[i].nameSize, out);
          *out++ = ':';
        }
        out = PrintNode(i, out, limit);
        if (out == nullptr) return nullptr;
      }
      if (out == limit) return nullptr;
      *out++ = object ? '}' : ']';
      return out;
    }
    case kCommJsonString: return WriteString(texts_.data() + n.text, n.textSize, out);
    case kCommJsonRaw:
      memcpy(out, texts_.data() + n.text, n.textSize);
      return out + n.textSize;
    case kCommJsonNumber: return WriteNumber(n.number, out);
    case kCommJsonTrue: memcpy(out, "true", 4); return out + 4;
    case kCommJsonFalse: memcpy(out, "false", 5); return out + 5;
  }
  return out;
}
