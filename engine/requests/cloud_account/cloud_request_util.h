// Small helpers of the cloud request builders and parsers: the first failing
// setter code, path formatting that refuses to cut, and JSON item tests.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

struct cJSON;
class QZWCOMMUNICATION;
struct QZWAppVersionInfo_s;

// The setters' outcome: positive classifications are not failures, and the
// first negative code is kept (an OR of negative codes names none of them).
class CloudSetterResult {
 public:
  void Add(int r) {
    if (r < 0 && first_ >= 0) first_ = r;
  }
  bool Failed() const { return first_ < 0; }
  int First() const { return first_; }

 private:
  int first_ = 0;
};

// Formats a path with two texts; false (with a log line naming the request)
// when it does not fit, since a cut path would address another resource.
bool CloudFormatPath(char* out, size_t size, const char* format, const char* a, const char* b, const char* comm);
// True for an item that exists and is not JSON null.
bool CloudJsonPresent(const cJSON* item);
// The text of a present string item, else null.
const char* CloudJsonText(const cJSON* item);
// A number as it is, or a text read as "0x" hexadecimal or decimal; 0
// otherwise.
int64_t CloudIntegerText(const cJSON* item);
// A string item into out (cut to size); out unchanged for anything else.
void CloudCopyJsonText(char* out, size_t size, const cJSON* item);
// True for exactly 32 hexadecimal digits.
bool CloudIsMd5Text(const char* text);
// Reads a JSON-valued reply entry of a comm: 1 parsed into *out (the
// caller deletes it), 0 absent or not JSON (it behaves as an empty object),
// -1 JSON null.
int CloudReadJsonEntry(QZWCOMMUNICATION* engine, const char* key, int commId, const char* comm, cJSON** out);
// A pushed message whose top-level keys the comm keeps whole, one by one,
// gathered back into one object (the caller deletes it; null only when no
// object can be made). Keys absent or JSON null stay out.
cJSON* CloudGatherWholeKeys(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* const* keys, int n);
// The fields of one "appVersions" entry into info: size (text read as a
// number, 0 when absent), versionCode (0 when absent), versionName, appUrl
// and versionLog (at most 256 characters each, empty when absent) and the
// upgrade level of "appUpdateType" (1 or 2, or none, 1000; else 2000).
void CloudFillAppVersion(const cJSON* entry, QZWAppVersionInfo_s* info);

// One value of a comm's reply, at its top level (group null) or in row row
// of group: 0, or the getter's code (out untouched) when the reply holds
// none.
int CloudGetReplyInt(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                     const char* key, int32_t* out);
int CloudGetReplyText(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                      const char* key, std::string* out);
// Copies a text that is of no use cut: the whole text, or nothing (false)
// when it does not fit size bytes.
bool CloudCopyWhole(char* out, size_t size, const std::string& text);
