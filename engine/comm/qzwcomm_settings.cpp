// The engine's setters and flags.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Stores the caller's settings in the engine's fixed-size fields, with three copying rules.
// CopyCut shortens text that is too long, while CopyToken and CopySecret refuse it and leave the
// earlier value in place. The three token setters and SetLoginNumber write under tokenMutex.
// Changing the host or server also resets the pool's connections.
int CopyCut(char* dst, size_t size, const char* src) {
  if (src == nullptr) return -1;
  UtilCopyText(dst, size, src);
  return 0;
}

// Tokens go into headers and URLs: a control character could start a new
// header line, and a cut token is a wrong one. Both are refused.
int CopyToken(char* dst, size_t size, const char* src) {
  if (src == nullptr) return -1;
  size_t n = strlen(src);
  if (n >= size) return -1;
  for (size_t i = 0; i < n; ++i) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // refused as control characters. A newline (0x0A) is refused, a UTF-8 byte such as 0xC3
    // passes.
    if ((unsigned char)src[i] < 0x20 || src[i] == 0x7f) return -1;
  }
  // Clears the whole field, so no tail of a longer earlier token remains and the copied bytes end
  // in a NUL.
  memset(dst, 0, size);
  memcpy(dst, src, n);
  return 0;
}

// Deployment secrets: refused when they do not fit (a cut key signs wrong).
int CopySecret(char* dst, size_t size, const char* src) {
  // Length equal to the field size is refused too, since the terminator needs a byte: a 32-byte
  // field takes at most 31 characters.
  if (src == nullptr || strlen(src) >= size) return -1;
  snprintf(dst, size, "%s", src);
  return 0;
}

}  // namespace

int QZWCOMMUNICATION::SetServer(const char* hostText, int portNumber, const char* name) {
  if (hostText == nullptr) return -1;
  CopyCut(host, sizeof(host), hostText);
  port = portNumber;
  // A null name is stored as empty text, which also clears a name set earlier.
  CopyCut(serverName, sizeof(serverName), name != nullptr ? name : "");
  // Comes after the new address is stored; connections made for the earlier server must not serve
  // requests meant for this one.
  clientPool.ResetConnections();
  return 0;
}

int QZWCOMMUNICATION::AdoptConnectionsOf(QZWCOMMUNICATION* old) {
  // Idle connections are only reusable for the same host, port and server name, so this engine's
  // server must be set before the call. A mismatch returns 0 and moves nothing.
  if (old == nullptr || old == this || old->port != port || strcmp(old->host, host) != 0 ||
      strcmp(old->serverName, serverName) != 0) {
    return 0;
  }
  return clientPool.AdoptIdleClients(&old->clientPool);
}

// Changes the host alone; port and server name keep their values.
int QZWCOMMUNICATION::SetHost(const char* hostText) {
  if (hostText == nullptr) return -1;
  CopyCut(host, sizeof(host), hostText);
  clientPool.ResetConnections();
  return 0;
}

int QZWCOMMUNICATION::SetUserName(const char* text) { return CopyCut(userName, sizeof(userName), text); }
int QZWCOMMUNICATION::SetPassword(const char* text) { return CopyCut(password, sizeof(password), text); }
int QZWCOMMUNICATION::SetToken(const char* text) {
  UtilMutexHold hold(&tokenMutex);
  return CopyToken(token, sizeof(token), text);
}
int QZWCOMMUNICATION::SetBizToken(const char* text) {
  UtilMutexHold hold(&tokenMutex);
  return CopyToken(bizToken, sizeof(bizToken), text);
}
int QZWCOMMUNICATION::SetCsrfToken(const char* text) {
  UtilMutexHold hold(&tokenMutex);
  return CopyToken(csrfToken, sizeof(csrfToken), text);
}

int QZWCOMMUNICATION::SetLoginNumber(int number) {
  if (number < 0) return -1;
  UtilMutexHold hold(&tokenMutex);
  int32_t v = number;
  memset(token, 0, sizeof(token));
  // The number is kept as four raw bytes in the machine's byte order, not as digits: 5 becomes 05
  // 00 00 00 on a little-endian machine. It shares the field with SetToken, so whichever is called
  // last wins.
  memcpy(token, &v, sizeof(v));
  return 0;
}

int QZWCOMMUNICATION::SetVmsId(const char* text) { return CopyCut(vmsId, sizeof(vmsId), text); }
int QZWCOMMUNICATION::SetQueryString(const char* text) { return CopyCut(queryString, sizeof(queryString), text); }

int QZWCOMMUNICATION::SetDefaultTimeout(int ms) {
  defaultTimeout = ms;
  return 0;
}

int QZWCOMMUNICATION::SetOutQueue(RecordQueue* queue) {
  // A null queue is refused and the earlier one stays. PostResult falls back on this queue when a
  // method brings none.
  if (queue == nullptr) {
    Log(QZWLOG_ERROR, "(0x%p): pOutQueue is null, set error\n", (void*)this);
    return -1;
  }
  defaultOutQueue = queue;
  return 0;
}

int QZWCOMMUNICATION::SetLoginFailCode(int code) {
  loginFailCode = code;
  return 0;
}

int QZWCOMMUNICATION::SetLoggedIn(int flag) {
  loggedIn = flag;
  return 0;
}

int QZWCOMMUNICATION::SetRegionUnchanged(int flag) {
  regionUnchanged = flag;
  return 0;
}

int QZWCOMMUNICATION::ClearLogin() {
  loggedIn = 0;
  memset(token, 0, sizeof(token));
  return 0;
}

int QZWCOMMUNICATION::SetLogLevel(int level) {
  (void)level;  // the engine always runs at the debug level
  logLevel = 4;
  // The pool and both pages keep levels of their own, so each has to be told.
  clientPool.SetLogLevel(4);
  requestPage.SetLogLevel(4);
  replyPage.SetLogLevel(4);
  return 0;
}

int QZWCOMMUNICATION::SetUrlForwardMode(int mode) {
  urlForwardMode = mode;
  return 0;
}

int QZWCOMMUNICATION::SetOrderSalt(const char* text) { return CopySecret(orderSalt, sizeof(orderSalt), text); }
int QZWCOMMUNICATION::SetSigningKey(const char* text) { return CopySecret(signingKey, sizeof(signingKey), text); }
int QZWCOMMUNICATION::SetAccessKey(const char* text) { return CopySecret(accessKey, sizeof(accessKey), text); }
int QZWCOMMUNICATION::SetFeedbackHost(const char* text) { return CopyCut(feedbackHost, sizeof(feedbackHost), text); }
int QZWCOMMUNICATION::SetPlatformInfoHost(const char* text) {
  return CopyCut(platformInfoHost, sizeof(platformInfoHost), text);
}
