// Small helpers of the cloud request builders and parsers: the first failing
// setter code, path formatting that refuses to cut, bounded text copies and
// JSON item tests.
#pragma once
#include <stddef.h>

struct cJSON;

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
// Copies text into a field of size bytes, cut to fit, always terminated.
void CloudCopyText(char* out, size_t size, const char* text);
// The same for the first len bytes of text.
void CloudCopyTextN(char* out, size_t size, const char* text, size_t len);
// True for an item that exists and is not JSON null.
bool CloudJsonPresent(const cJSON* item);
// The text of a present string item, else null.
const char* CloudJsonText(const cJSON* item);
// True for exactly 32 hexadecimal digits.
bool CloudIsMd5Text(const char* text);
