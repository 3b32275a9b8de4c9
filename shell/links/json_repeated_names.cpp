/*
 * Scans the JSON bytes once from left to right and builds no document. JsonHasRepeatedName keeps a
 * stack of open objects and arrays and hands its position to ReadString at each quote, so brackets
 * and commas inside a string never touch the stack. Grammar is not checked; broken input still
 * ends the scan, since every step moves the position forward.
 */
#include "shell/links/json_repeated_names.h"

#include <QSet>
#include <QString>
#include <vector>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the string whose opening quote is at text[*at]; *at ends after its
// closing quote (or at the end of an unterminated one).
QString ReadString(const QByteArray& text, int* at) {
  QString out;
  QByteArray run;  // raw UTF-8 since the last escape
  int i = *at + 1;
  const int n = text.size();
  while (i < n && text[i] != '"') {
    if (text[i] != '\\') {
      run.append(text[i++]);
      continue;
    }
    // Raw bytes are decoded as a run: a UTF-8 character of several bytes would be lost if each
    // were converted alone.
    out += QString::fromUtf8(run);
    run.clear();
    if (i + 1 >= n) {
      i = n;
      break;
    }
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'b': out += QChar(0x08); break;
      case 'f': out += QChar(0x0c); break;
      case 'n': out += QChar(0x0a); break;
      case 'r': out += QChar(0x0d); break;
      case 't': out += QChar(0x09); break;
      case 'u': {
        int code = 0;
        int k = 0;
        for (; k < 4 && i + k < n; ++k) {
          const int d = HexValue(text[i + k]);
          if (d < 0) break;
          code = code * 16 + d;
        }
        i += k;
        out += QChar(static_cast<ushort>(code));  // a surrogate pairs up with its neighbour
        break;
      }
      default: out += QChar::fromLatin1(e); break;  // '"', '\\', '/' (others: not JSON)
    }
  }
  out += QString::fromUtf8(run);
  *at = i < n ? i + 1 : n;
  return out;
}

struct Level {
  bool object;
  bool expectName;
  QSet<QString> names;
};

}  // namespace

bool JsonHasRepeatedName(const QByteArray& text) {
  std::vector<Level> levels;
  int i = 0;
  const int n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      // In {"a":"a"} the first string is a name and clears expectName, so the second passes as a
      // value; a comma sets the flag again.
      const bool name = !levels.empty() && levels.back().object && levels.back().expectName;
      const QString s = ReadString(text, &i);
      if (name) {
        Level& top = levels.back();
        if (top.names.contains(s)) return true;
        top.names.insert(s);
        top.expectName = false;
      }
      continue;
    }
    if (c == '{' || c == '[') {
      levels.push_back(Level{c == '{', c == '{', {}});
    } else if ((c == '}' || c == ']') && !levels.empty()) {
      levels.pop_back();
    } else if (c == ',' && !levels.empty() && levels.back().object) {
      levels.back().expectName = true;
    }
    ++i;
  }
  return false;
}
