// The HTTP and HTTPS transports of the method state machine: a pool client
// is taken, opened, given its headers, URL and body, and sends the request
// in the create step; the receive step drives the client until the reply
// is complete. File methods (download into a ring, PUT upload from a ring,
// POST of a ring's bytes) ride on the same steps.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/comm_log_mask.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/comm_request_url.h"
#include "engine/comm/comm_signature.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// HTTP header indexes used here.
enum {
  kHdrConnection = 6,
  kHdrReferer = 9,
  kHdrUserAgent = 10,
  kHdrContentLength = 13,
  kHdrContentType = 15,
  kHdrContentMd5 = 21,
};

const int kConnectMs = 15000;
const int kRecvMs = 20000;
const int kSendMs = 10000;
const int kHttpsConnectRetries = 3;

bool IsHttps(const QZWCOMMUNICATION* e) { return (e->iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_HTTPS) != 0; }

const char* MethodCommName(const QZWCOMMUNICATION* e, const CommMethod* m) {
  if (e->config == nullptr || m->iRequestCommNum <= 0) return "";
  const char* name = e->config->GetCommName(m->commIdx[0]);
  return name != nullptr ? name : "";
}

// A file URI at the debug level, its secrets (signed queries) masked.
void LogUri(const QZWCOMMUNICATION* e, const char* format, const char* uri) {
  if (!CommEngineLogs(e, QZWLOG_DEBUG)) return;
  char masked[QZWCOMM_URI_SIZE * 2];
  if (CommMaskSecrets(uri, masked, (int32_t)sizeof(masked)) < 0) masked[0] = '\0';
  CommEngineLog(e, QZWLOG_DEBUG, format, (const void*)e, masked);
}

void RecordHttpPeer(QZWCOMMUNICATION* e, CommMethod* m) {
  if (m->pClient == nullptr) return;
  char ip[64] = {0};
  m->pClient->GetPeerIp(ip);
  UtilCopyText(m->peerIp, sizeof(m->peerIp), ip);
  e->SaveRequestIP(m->iCommID, m->peerIp);
}

// The host a method goes to: two kinds of comm have hosts of their own on
// HTTPS; while one is unset the engine's own host serves those comms too.
const char* HostFor(const QZWCOMMUNICATION* e, const CommMethod* m) {
  if (!IsHttps(e)) return e->host;
  const char* name = MethodCommName(e, m);
  if (strstr(name, "Feedback") != nullptr && e->feedbackHost[0] != '\0') return e->feedbackHost;
  if ((strstr(name, "requestUrl") != nullptr || strstr(name, "requestPlatformInfo") != nullptr) &&
      e->platformInfoHost[0] != '\0') {
    return e->platformInfoHost;
  }
  return e->host;
}

}  // namespace

int QZWCOMMUNICATION::HttpSetHeaders(CommMethod* m, QZ_HTTPCLIENT* c) {
  c->ClearHeaders(0);
  switch (m->iType) {
    case QZWCOMM_METHOD_TYPE_GET_FILE:
      if (m->ringFlag != 1) return -1;  // nowhere to put the body
      c->SetResponseRing(m->dataRing);
      UtilCopyText(buffer, sizeof(buffer), m->uri);
      LogUri(this, "(0x%p): [HTTP GET]:\n%s\n", buffer);
      return 0;
    case QZWCOMM_METHOD_TYPE_PUT_FILE: {
      UtilCopyText(buffer, sizeof(buffer), m->uri);
      int putIdx = config != nullptr ? config->GetCommIdx("putfile") : -1;
      if (putIdx < 0) return -1;
      m->commIdx[0] = putIdx;
      m->firstCommIdx = putIdx;
      if (m->iRequestCommNum < 1) m->iRequestCommNum = 1;
      char md5[64] = {0};
      int size = 0;
      TakeFileInfo(m, &size, md5, sizeof(md5));
      if (md5[0] != '\0') c->SetHeader(kHdrContentMd5, md5);
      if (size > 0) c->SetHeaderInt(kHdrContentLength, size);
      LogUri(this, "(0x%p): [HTTP Upload]:\n%s\n", buffer);
      return 0;
    }
    case QZWCOMM_METHOD_TYPE_POST_FILE:
      UtilCopyText(buffer, sizeof(buffer), m->uri);
      c->SetHeader(kHdrContentType, "application/octet-stream");
      return 0;
    case QZWCOMM_METHOD_TYPE_COMMAND:
      c->SetHeader(kHdrUserAgent, "KORVAT_APP");
      c->SetHeader(kHdrContentType, "application/json; charset=UTF-8");
      if (clientPool.IsExpiryEnabled() == 1) c->SetHeader(kHdrConnection, "keep-alive");
      if ((iProtocol & QZWCOMM_PROTOCOL_BUSINESS_VMS) != 0) {
        char referer[QZWCOMM_TEXT_SIZE + 32];
        snprintf(referer, sizeof(referer), "https://%s:%d/", host, port);
        c->SetHeader(kHdrReferer, referer);
      }
      return 0;
    default:
      return -1;
  }
}

int QZWCOMMUNICATION::HttpSend(CommMethod* m, QZ_HTTPCLIENT* c) {
  switch (m->iType) {
    case QZWCOMM_METHOD_TYPE_GET_FILE:
      return c->SendRequest(QZ_HTTP_GET, m->uri, nullptr, 0);
    case QZWCOMM_METHOD_TYPE_PUT_FILE:
      return c->SendStreamRequest(QZ_HTTP_PUT, m->uri, m->dataRing, 1);
    case QZWCOMM_METHOD_TYPE_POST_FILE: {
      // The ring is the caller's. It is read under the queue lock and not at
      // all once the method is cancelled, so a caller that cancels its
      // method before freeing the ring never has it read after.
      int used = 0;
      char* copy = nullptr;
      {
        UtilMutexHold hold(&queueMutex);
        if (m->iCancelled != 0) return -1;
        used = m->dataRing != nullptr ? ByteRingUsed(m->dataRing) : 0;
        if (used > 0) {
          copy = (char*)malloc((size_t)used);
          if (copy == nullptr) return -1;
          if (ByteRingPeek(copy, used, m->dataRing) < 0) {
            free(copy);
            return -1;
          }
        }
      }
      if (used <= 0) return c->SendRequest(QZ_HTTP_POST, m->uri, nullptr, 0);
      int r = c->SendRequest(QZ_HTTP_POST, m->uri, copy, used);
      free(copy);
      return r;
    }
    default:
      break;
  }
  if (m->iMethodType == QZWCOMM_METHOD_POST) return c->SendRequest(QZ_HTTP_POST, "/factory_default", nullptr, 0);
  int length = (int)strlen(buffer);
  const char* body = length > 0 ? buffer : nullptr;
  if (m->iMethodType == QZWCOMM_METHOD_GET) return c->SendRequest(QZ_HTTP_GET, url, body, length);
  return c->SendRequest(QZ_HTTP_POST, url, body, length);
}

int QZWCOMMUNICATION::BuildHttpBody(CommMethod* method) {
  buffer[0] = '\0';
  if (method->signingVersion == 2) return BuildV2SignedBody(buffer, method, this);
  if (method->iMethodType == QZWCOMM_METHOD_POST) return 0;
  if (method->iMethodType == QZWCOMM_METHOD_QUERY) {
    std::string query;
    CreateQueryString(method, &query, this);
    size_t used = strlen(url);
    // A cut query would send other values than the caller set.
    if (used + query.size() >= sizeof(url)) return -1;
    memcpy(url + used, query.c_str(), query.size() + 1);
    return 0;
  }
  return CreateJSONRoot(buffer, method, this);
}

void QZWCOMMUNICATION::TakeFileInfo(CommMethod* method, int* sizeOut, char* md5Out, size_t md5Size) {
  *sizeOut = 0;
  if (md5Size > 0) md5Out[0] = '\0';
  if (config == nullptr) return;
  int comm = method->commIdx[0];
  int sizeKey = config->GetKeyIdx("filesize", comm);
  int md5Key = config->GetKeyIdx("filemd5", comm);
  if (sizeKey >= 0) {
    Tag t = CommKeyTag(comm, sizeKey);
    int32_t v = 0;
    if (requestPage.TakeInt(method->iCommID, &v, &t) == 0) *sizeOut = v;
  }
  if (md5Key >= 0 && md5Size > 0) {
    Tag t = CommKeyTag(comm, md5Key);
    requestPage.TakeChar(method->iCommID, md5Out, md5Size, &t);
  }
}

int QZWCOMMUNICATION::HttpCreate(CommMethod* m) {
  QZ_HTTPCLIENT* c = clientPool.GetAvaliableClient();
  if (c == nullptr) return QZWCOMM_EXECUTE_STATE_CREATE_JSON;  // waits for a client
  m->pClient = c;
  // A client given back in the middle of an exchange (its method was
  // cancelled) still has that reply coming: a new request on the same
  // connection would read it as its own.
  if (c->GetSendState() != 0 || c->GetRecvState() != 0) c->Close();
  const char* target = HostFor(this, m);
  if (IsHttps(this)) c->SetConnectRetries(kHttpsConnectRetries);
  // Set for every method: a pool client keeps no check from an earlier one.
  c->SetPeerKeyCheck(IsHttps(this) ? peerKeyCheck.load() : nullptr);
  c->SetVerifiedPeerOnly(IsHttps(this) ? verifiedTlsOnly.load() : 0);
  c->SetConnectTimeout(m->timeout > 0 ? m->timeout : kConnectMs);
  c->SetRecvTimeout(m->timeout > 0 ? m->timeout : kRecvMs);
  c->SetSendTimeout(m->timeout > 0 ? m->timeout : kSendMs);
  int r = c->Open(target, port, serverName);
  if (r != 0) {
    Log(QZWLOG_ERROR, "(0x%p): http init failed: %d, %s, %d\n", (void*)this, r, target, port);
    bool logout = IsHttps(this) && strcmp(MethodCommName(this, m), "logout") == 0;
    FinishMethod(m, QZWCOMM_RESULT_NETWORK, 0);
    if (logout) {
      ClearLogin();
      Log(QZWLOG_DEBUG, "(0x%p): logout, clear token\n", (void*)this);
    }
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  if (HttpSetHeaders(m, c) != 0) {
    Log(QZWLOG_ERROR, "(0x%p): method of type %d has nothing to send\n", (void*)this, m->iType);
    FinishMethod(m, QZWCOMM_RESULT_ERROR, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  if (m->iType == QZWCOMM_METHOD_TYPE_COMMAND) {
    // A URL that does not fit is refused rather than sent with a cut token.
    int built;
    {
      UtilMutexHold hold(&tokenMutex);
      built = BuildRequestUrl(m, this);
    }
    if (built != 0) {
      Log(QZWLOG_ERROR, "(0x%p): request url of [%s] cannot be built\n", (void*)this, MethodCommName(this, m));
      FinishMethod(m, QZWCOMM_RESULT_ERROR, 0);
      return QZWCOMM_EXECUTE_STATE_DONE;
    }
    if (BuildHttpBody(m) != 0) {
      Log(QZWLOG_ERROR, "(0x%p): request body of [%s] cannot be built\n", (void*)this, MethodCommName(this, m));
      FinishMethod(m, QZWCOMM_RESULT_ERROR, 0);
      return QZWCOMM_EXECUTE_STATE_DONE;
    }
    if (m->iMethodType != QZWCOMM_METHOD_POST && m->iMethodType != QZWCOMM_METHOD_QUERY) {
      LogRequest(buffer, m, url, MethodCommName(this, m));
    }
  }
  r = HttpSend(m, c);
  if (r < 0) {
    Log(QZWLOG_ERROR, "(0x%p): Faild in [HTTP %d]: %d\n", (void*)this, m->iType, r);
    FinishMethod(m, QZWCOMM_RESULT_NETWORK, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  return QZWCOMM_EXECUTE_STATE_RECEIVE;
}

int QZWCOMMUNICATION::HttpRecv(CommMethod* method) {
  QZ_HTTPCLIENT* c = method->pClient;
  if (c == nullptr) {
    FinishMethod(method, QZWCOMM_RESULT_NETWORK, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  int r = c->Process(nullptr, 0, nullptr);
  if (r == 0 || r == -64) {
    // -64: a 401 that is not answered with Digest; its body is the reply.
    RecordHttpPeer(this, method);
    if (r == -64) c->Close();
    method->response = c->GetResponseData(0);
    if (method->iType == QZWCOMM_METHOD_TYPE_GET_FILE || method->iType == QZWCOMM_METHOD_TYPE_PUT_FILE) {
      FinishMethod(method, QZWCOMM_RESULT_TRANSFER_DONE, 0);
      return QZWCOMM_EXECUTE_STATE_DONE;
    }
    if (method->response == nullptr) method->response = "";
    return QZWCOMM_EXECUTE_STATE_PARSE;
  }
  if (r == -3 || r >= 0) return QZWCOMM_EXECUTE_STATE_RECEIVE;
  Log(QZWLOG_ERROR, "(0x%p): qzwcomm socket execute status = [%d]\n", (void*)this, r);
  RecordHttpPeer(this, method);
  char uri[QZWCOMM_URI_SIZE * 2] = {0};  // a signed URI carries secrets in its query
  if (method->iType != QZWCOMM_METHOD_TYPE_COMMAND && CommMaskSecrets(method->uri, uri, (int32_t)sizeof(uri)) < 0) {
    uri[0] = '\0';
  }
  Log(QZWLOG_ERROR, "(0x%p): MethodExecuteRecv(): pCurMethod:\nCommID: %d\nIP: %s\nURI: %s\n", (void*)this,
      method->iCommID, method->peerIp, uri);
  c->Close();
  int result = QZWCOMM_RESULT_NETWORK;
  if (r == NET_TIMEOUT) result = QZWCOMM_RESULT_TIMEOUT;
  if (r == NET_TLS_PEER_KEY_REFUSED) result = QZWCOMM_RESULT_CERTIFICATE;
  // An engine that asks for verified servers says why it sent nothing.
  if (verifiedTlsOnly.load() != 0 && c->CertificateRefused() != 0) result = QZWCOMM_RESULT_CERTIFICATE;
  FinishMethod(method, result, 0);
  return QZWCOMM_EXECUTE_STATE_DONE;
}
