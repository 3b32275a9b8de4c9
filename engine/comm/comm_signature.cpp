// Signed request forms of the cloud services.
#include "engine/comm/comm_signature.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/util_codec.h"
#include "vms-libs/util/util_time.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int kHeaderContentLength = 13;
const int kHeaderContentMd5 = 21;
const int kHeaderXAuthorization = 35;

// Empties out on failure, so a caller never finds half a signature there.
int Sha1OfText(char* out, const char* text) {
  if (Sha1Hex(out, text, (int32_t)strlen(text)) != 0) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

}  // namespace

int OrderSignature(char* out, long long timespanMs, const char* salt) {
  if (out == nullptr) return -1;
  // Cleared ahead of the other checks, so each later failure leaves an empty string.
  out[0] = '\0';
  if (salt == nullptr || salt[0] == '\0') return -1;
  char text[256];
  // Time first, then salt, with no separator: 1700000000000 and "ab" are signed as
  // "1700000000000ab".
  int n = snprintf(text, sizeof(text), "%lld%s", timespanMs, salt);
  // snprintf returns the length the full text needs, so 256 or more means it was cut. That is
  // refused, since a digest of a cut text would not match.
  if (n < 0 || (size_t)n >= sizeof(text)) return -1;
  return Sha1OfText(out, text);
}

int FindPwdSignature(char* out, const char* token, long long seconds) {
  if (out == nullptr) return -1;
  out[0] = '\0';
  if (token == nullptr) return -1;
  char text[128];
  // The reverse order of OrderSignature: the token comes first and the time is in seconds, so "T1"
  // and 1700000000 give "T11700000000".
  int n = snprintf(text, sizeof(text), "%s%lld", token, seconds);
  if (n < 0 || (size_t)n >= sizeof(text)) return -1;
  return Sha1OfText(out, text);
}

int GenV2AuthSignature(char* out, const char* md5, const char* timestamp, const char* nonce, const char* methodUrl,
                       const char* commName, QZWCOMMUNICATION* engine) {
  if (out == nullptr) return -1;
  out[0] = '\0';
  if (engine == nullptr || md5 == nullptr || timestamp == nullptr || nonce == nullptr || methodUrl == nullptr ||
      commName == nullptr) {
    return -1;
  }
  if (engine->signingKey[0] == '\0') {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): GenV2AuthSignature, the signing key is not set\n", (void*)engine);
    return -1;
  }
  char data[COMM_V2_DATA_MAX + 1];
  // Field order and line breaks are part of what is signed. An empty comm name still leaves the
  // slash after the method URL.
  int n = snprintf(data, sizeof(data), "%s\n%s\n%s\n%s/%s", md5, timestamp, nonce, methodUrl, commName);
  if (n < 0 || (size_t)n >= sizeof(data)) {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): GenV2AuthSignature, data of %d characters is too long\n", (void*)engine, n);
    return -1;
  }
  CommEngineLog(engine, QZWLOG_INFO, "GenV2AuthSignature, DataToEncrypted:\n%s\n", data);
  // An HMAC-SHA1 is 20 bytes, hence 40 hex digits; another result counts as failure.
  if (HmacSha1Hex(out, engine->signingKey, data) != 40) {
    out[0] = '\0';
    return -1;
  }
  CommEngineLog(engine, QZWLOG_INFO, "GenV2AuthSignature, signatureResult: %s\n", "***");
  return 0;
}

int BuildV2SignedBody(char* buffer, CommMethod* method, QZWCOMMUNICATION* engine) {
  if (buffer == nullptr || method == nullptr || engine == nullptr) return -1;
  // Both keys are tested before the body is built, so a missing one leaves the buffer untouched.
  if (engine->signingKey[0] == '\0' || engine->accessKey[0] == '\0') {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): V2-signed request: the signing key or the access key is not set\n",
                  (void*)engine);
    return -1;
  }
  // The body has to be complete before this point: its MD5 is signed, so changing the buffer
  // afterwards breaks the signature.
  if (CreateJSONRoot(buffer, method, engine) != 0) return -1;
  int length = RequestTextLength(buffer, method, engine);
  unsigned char digest[16];
  // Base64 turns 16 bytes into 24 characters, which with the terminator fit the 32.
  char md5[32];
  if (Md5Digest(buffer, length, digest) != 0 || Base64Encode(digest, 16, md5) < 0) return -1;
  char nonce[40];
  if (MakeUuidText(nonce, sizeof(nonce), 0) != 0) return -1;
  const char* comm = engine->config != nullptr && method->iRequestCommNum > 0
                         ? engine->config->GetCommName(method->commIdx[0])
                         : nullptr;
  char signature[COMM_SIGNATURE_SIZE];
  // The MD5, timestamp and nonce signed here must be the very ones sent in the headers below.
  if (GenV2AuthSignature(signature, md5, COMM_V2_TIMESTAMP, nonce, method->url, comm != nullptr ? comm : "",
                         engine) != 0) {
    return -1;
  }
  char authorization[512];
  int n = snprintf(authorization, sizeof(authorization), "Timestamp=%s, Nonce=%s, AccessKey=%s, Signature=%s",
                   COMM_V2_TIMESTAMP, nonce, engine->accessKey, signature);
  if (n < 0 || (size_t)n >= sizeof(authorization)) return -1;
  QZ_HTTPCLIENT* client = method->pClient;
  // Without a client the body is still built and the call succeeds, but no header is set.
  if (client != nullptr) {
    client->SetHeader(kHeaderContentMd5, md5);
    client->SetHeaderInt(kHeaderContentLength, length);
    client->SetHeader(kHeaderXAuthorization, authorization);
  }
  return 0;
}
