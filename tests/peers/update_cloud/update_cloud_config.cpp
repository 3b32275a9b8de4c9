// Mode parsing of the stand-in update cloud.
#include "tests/peers/update_cloud/update_cloud_config.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace updatecloud {

namespace {

// Turns one option, a name and a value as text, into a change of a Config, or refuses it with an
// error text. ApplyOption edits a copy and assigns it back only when the value passes, so a
// refused option leaves the caller's Config untouched even if a helper has already stored part of
// it. The number helpers accept only text that is a number to its end: "", "12x" and overflow all
// fail.
bool ToInt64(const std::string& text, int64_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  *out = v;
  return true;
}

bool ToInt(const std::string& text, int* out) {
  int64_t v = 0;
  // The range is checked before the cast, so 2147483648 is refused and not wrapped to a negative
  // number.
  if (!ToInt64(text, &v) || v < INT32_MIN || v > INT32_MAX) return false;
  *out = (int)v;
  return true;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (value == n) return true;
  }
  return false;
}

bool ParseAppVersions(const std::string& value, std::vector<AppVersionEntry>* out) {
  std::vector<AppVersionEntry> list;
  size_t start = 0;
  // An empty value gives an empty list. The <= lets "5," run once more with an empty last piece,
  // which ToInt refuses.
  while (start <= value.size() && !value.empty()) {
    size_t comma = value.find(',', start);
    std::string piece = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    AppVersionEntry e;
    size_t colon = piece.find(':');
    // "12:1,13" gives code 12 with updateType 1, then code 13 with the entry's default type.
    if (!ToInt(piece.substr(0, colon), &e.code)) return false;
    if (colon != std::string::npos && !ToInt(piece.substr(colon + 1), &e.updateType)) return false;
    list.push_back(e);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *out = list;
  return true;
}

}  // namespace

bool ApplyOption(const std::string& name, const std::string& value, Config* config, std::string* error) {
  Config c = *config;
  bool ok = true;
  if (name == "service") {
    ok = OneOf(value, {"self", "none", "v1"}) || value.rfind("error:", 0) == 0 || value.rfind("https://", 0) == 0 ||
         value.rfind("http://", 0) == 0;
    c.service = value;
  } else if (name == "fwlist") {
    ok = OneOf(value, {"optional", "forced", "empty", "uptodate", "nomd5", "missing"});
    c.fwlist = value;
  } else if (name == "version") {
    ok = !value.empty();
    c.version = value;
  } else if (name == "name") {
    ok = !value.empty() && value.find('/') == std::string::npos;
    c.name = value;
  } else if (name == "size") {
    ok = ToInt64(value, &c.size) && c.size >= 0;
  } else if (name == "md5") {
    ok = OneOf(value, {"right", "wrong"});
    c.rightMd5 = value == "right";
  } else if (name == "framing") {
    ok = OneOf(value, {"sized", "chunked"});
    c.chunked = value == "chunked";
  } else if (name == "status") {
    ok = ToInt(value, &c.status) && c.status >= 200 && c.status <= 599;
  } else if (name == "cut") {
    // Negative numbers pass here and for stall, unlike for size.
    ok = ToInt64(value, &c.cut);
  } else if (name == "stall") {
    ok = ToInt64(value, &c.stall);
  } else if (name == "pace") {
    size_t colon = value.find(':');
    // "4096:50" gives 4096 bytes and 50 ms; the colon test must stay first, as both substr calls
    // rely on it.
    ok = colon != std::string::npos && ToInt64(value.substr(0, colon), &c.paceBytes) &&
         ToInt(value.substr(colon + 1), &c.paceMs) && c.paceBytes >= 0 && c.paceMs >= 0;
  } else if (name == "appversions") {
    ok = ParseAppVersions(value, &c.appVersions);
  } else if (name == "newesttype") {
    // t serves only to check the number; the text itself is stored, so "absent" stays distinct
    // from any number.
    int t = 0;
    ok = value == "absent" || ToInt(value, &t);
    c.newestType = value;
  } else {
    *error = "unknown mode " + name;
    return false;
  }
  if (!ok) {
    *error = "bad value for " + name + ": " + value;
    return false;
  }
  *config = c;
  return true;
}

}  // namespace updatecloud
