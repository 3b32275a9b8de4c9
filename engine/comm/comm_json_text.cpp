// The JSON of a request body as text.
#include "engine/comm/comm_json_text.h"

#include <float.h>
#include <limits.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cjson/cJSON.h>

namespace {

// The decimal text of an int, as "%d" writes it.
void AppendInt(int value, std::string* out) {
  char digits[12];
  int n = 0;
  unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
  do {
    digits[n++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out->push_back('-');
  while (n > 0) out->push_back(digits[--n]);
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

// A printed number's decimal separator is '.' whatever the locale says.
void AppendPrinted(const char* text, std::string* out) {
  const struct lconv* conv = localeconv();
  char point = conv != nullptr && conv->decimal_point != nullptr ? conv->decimal_point[0] : '.';
  for (const char* p = text; *p != '\0'; ++p) out->push_back(*p == point ? '.' : *p);
}

}  // namespace

void CommJsonAppendNumber(double value, std::string* out) {
  if (isnan(value) || isinf(value)) {
    out->append("null");
    return;
  }
  int whole = SaturatedInt(value);
  if (value == (double)whole) {
    AppendInt(whole, out);
    return;
  }
  char text[32];
  snprintf(text, sizeof(text), "%1.15g", value);
  double back = 0;
  if (sscanf(text, "%lg", &back) != 1 || !CloseEnough(back, value)) snprintf(text, sizeof(text), "%1.17g", value);
  AppendPrinted(text, out);
}

void CommJsonAppendString(const char* text, size_t size, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  const unsigned char* p = (const unsigned char*)text;
  const unsigned char* end = p + size;
  while (p < end) {
    // Runs of plain bytes (UTF-8 included) go in at once.
    const unsigned char* run = p;
    while (p < end && *p > 31 && *p != '"' && *p != '\\') ++p;
    if (p > run) out->append((const char*)run, (size_t)(p - run));
    if (p == end) break;
    unsigned char c = *p++;
    out->push_back('\\');
    switch (c) {
      case '"': out->push_back('"'); break;
      case '\\': out->push_back('\\'); break;
      case '\b': out->push_back('b'); break;
      case '\f': out->push_back('f'); break;
      case '\n': out->push_back('n'); break;
      case '\r': out->push_back('r'); break;
      case '\t': out->push_back('t'); break;
      default: {
        char u[6] = {'u', '0', '0', kHex[c >> 4], kHex[c & 15], '\0'};
        out->append(u, 5);
        break;
      }
    }
  }
  out->push_back('"');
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
  PrintNode(node, out);
  return 0;
}

void CommJsonTree::PrintNode(int32_t node, std::string* out) const {
  const Node& n = nodes_[node];
  switch (n.kind) {
    case kCommJsonObject:
    case kCommJsonArray: {
      bool object = n.kind == kCommJsonObject;
      out->push_back(object ? '{' : '[');
      for (int32_t i = n.first; i != kCommJsonNone; i = nodes_[i].next) {
        if (i != n.first) out->push_back(',');
        if (object) {
          CommJsonAppendString(texts_.data() + nodes_[i].name, nodes_[i].nameSize, out);
          out->push_back(':');
        }
        PrintNode(i, out);
      }
      out->push_back(object ? '}' : ']');
      return;
    }
    case kCommJsonString: CommJsonAppendString(texts_.c_str() + n.text, n.textSize, out); return;
    case kCommJsonRaw: out->append(texts_, n.text, n.textSize); return;
    case kCommJsonNumber: CommJsonAppendNumber(n.number, out); return;
    case kCommJsonTrue: out->append("true"); return;
    case kCommJsonFalse: out->append("false"); return;
  }
}
