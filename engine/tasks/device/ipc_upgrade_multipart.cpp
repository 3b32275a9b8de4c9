// The multipart body of a manual firmware upload (ipc_upgrade_multipart.h).
#include "engine/tasks/device/ipc_upgrade_multipart.h"

#include <string.h>

#include <cjson/cJSON.h>

#include "vms-libs/util/util_text_copy.h"

namespace {

const char kPartType[] = "application/octet-stream";
const int32_t kDefaultWaitSeconds = 30;

// The parameter is unsigned so that bytes from 0x80 up, as in a UTF-8 name, pass; as negative
// signed chars they would fail the 0x20 test.
bool NameCharAllowed(unsigned char c) { return c >= 0x20 && c != 0x7f && c != '"' && c != '\\'; }

// Appends text at *used of out; false (nothing more written) when it does
// not fit with its terminator.
bool Append(char* out, size_t size, size_t* used, const char* text) {
  size_t n = strlen(text);
  // The + 1 counts the terminator: with size 8 and 5 used, a text of 2 fits (5 + 2 + 1 = 8) and
  // one of 3 does not.
  if (*used + n + 1 > size) return false;
  // The terminator is copied too but not counted in *used, so the next text overwrites it and out
  // is a valid string after each append.
  memcpy(out + *used, text, n + 1);
  *used += n;
  return true;
}

// A header parameter value as a quoted string; the value is one that
// NameCharAllowed passes throughout, so it needs no escapes.
bool AppendQuoted(char* out, size_t size, size_t* used, const char* value) {
  for (const unsigned char* p = (const unsigned char*)value; *p != '\0'; ++p) {
    if (!NameCharAllowed(*p)) return false;
  }
  return Append(out, size, used, "\"") && Append(out, size, used, value) && Append(out, size, used, "\"");
}

}  // namespace

int32_t UpgradeFileName(const char* path, char* out, size_t size) {
  if (out == nullptr || size == 0) return -1;
  out[0] = '\0';
  if (path == nullptr) return -1;
  const char* slash = strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  // A path ending in '/' gives an empty name. A name too long for out is refused, not cut, so the
  // device is never told a shortened one.
  if (name[0] == '\0' || strlen(name) >= size) return -1;
  for (const unsigned char* p = (const unsigned char*)name; *p != '\0'; ++p) {
    if (!NameCharAllowed(*p)) return -1;
  }
  UtilCopyText(out, size, name);
  return 0;
}

int32_t UpgradePartHead(const char* fileName, char* out, size_t size) {
  if (fileName == nullptr || out == nullptr || size == 0) return -1;
  size_t used = 0;
  out[0] = '\0';
  bool ok = Append(out, size, &used, "--" UPGRADE_BOUNDARY "\r\n") && Append(out, size, &used, "Content-Type: ") &&
            Append(out, size, &used, kPartType) && Append(out, size, &used, "\r\n") &&
            Append(out, size, &used, "Content-Disposition: form-data; name=\"filename\"; filename=") &&
            AppendQuoted(out, size, &used, fileName) && Append(out, size, &used, "\r\n\r\n");
  // An empty name passes AppendQuoted as "", so it is caught here. Emptying out also removes the
  // pieces written before a failed append.
  if (!ok || fileName[0] == '\0') {
    out[0] = '\0';
    return -1;
  }
  return (int32_t)used;
}

int32_t UpgradeUploadPercent(int64_t sent, int64_t headLength, int64_t fileSize, int32_t done) {
  if (fileSize <= 0) return done != 0 ? 100 : 0;
  // Only file bytes count. With a head of 200 and a file of 1000, sent 150 gives -50, clamped to
  // 0%; 700 gives 50%; 1235, closing delimiter included, is clamped to 1000 and gives 100%.
  int64_t fileSent = sent - headLength;
  fileSent = fileSent < 0 ? 0 : (fileSent > fileSize ? fileSize : fileSent);
  return (int32_t)(fileSent * 100 / fileSize);
}

int32_t UpgradeReadUploadAnswer(const char* data, size_t length, int32_t* code, int32_t* waitSeconds) {
  if (code == nullptr || waitSeconds == nullptr) return -1;
  // A null root needs no branch of its own: the cJSON lookups, the type test and cJSON_Delete all
  // accept null, so bad input falls through to -1 with both outputs untouched.
  cJSON* root = data != nullptr && length > 0 ? cJSON_ParseWithLength(data, length) : nullptr;
  const cJSON* error = cJSON_GetObjectItemCaseSensitive(root, "error_code");
  const cJSON* wait = cJSON_GetObjectItemCaseSensitive(root, "wait_time");
  int32_t result = -1;
  if (cJSON_IsNumber(error)) {
    *code = error->valueint;
    *waitSeconds = cJSON_IsNumber(wait) && wait->valueint >= 0 ? wait->valueint : kDefaultWaitSeconds;
    result = 0;
  }
  cJSON_Delete(root);
  return result;
}
