// Reply parsing and the post-reply hook of the comm engine: the server's
// result code, the reply values into the reply page, and what login, logout,
// media and forwarded replies mean to the engine itself.
#include "engine/comm/comm_reply_parse.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <cjson/cJSON.h>

#include <mutex>
#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_json_scan.h"
#include "engine/comm/comm_log_mask.h"
#include "engine/comm/comm_member_match.h"
#include "engine/comm/comm_reply_store.h"
#include "engine/comm/comm_value_page.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int32_t kProtocolErrorCode = 0x552;  // device API, message, device management, alarm binding, services
const int32_t kProtocolCloud = 0x804;      // classic cloud, local server
const int32_t kProtocolErrCode = 0x288;    // orders, password recovery, log service
const int32_t kUnauthorizedSession = -20651;
const int32_t kWrappedError = -5213;
const int32_t kHeaderSetCookie = 36;

struct ResultCode {
  int32_t code = 0;
  bool keyFound = false;   // the protocol's result key was present
  bool errorKey = false;   // read from "error_code" or "errorCode"
};

ResultCode ReadResultCode(const cJSON* root, QZWCOMMUNICATION* e) {
  ResultCode r;
  const void* self = e;
  int32_t p = e->iProtocol;
  const cJSON* item = nullptr;
  if ((p & kProtocolErrorCode) != 0) {
    item = cJSON_GetObjectItem(root, "error_code");
    if (item == nullptr) {
      CommEngineLog(e, QZWLOG_ERROR, "(0x%p): QZWCOMMUNICATION::ParseResponse():: not contain error_code \n", self);
    }
    r.errorKey = item != nullptr;
  } else if ((p & kProtocolCloud) != 0) {
    item = cJSON_GetObjectItem(root, "errorCode");
    if (item == nullptr) {
      CommEngineLog(e, QZWLOG_INFO, "(0x%p): QZWCOMMUNICATION::ParseResponse():: not contain errorCode \n", self);
      item = cJSON_GetObjectItem(root, "error_code");
      if (item == nullptr) {
        CommEngineLog(e, QZWLOG_INFO, "(0x%p): QZWCOMMUNICATION::ParseResponse():: not contain error_code \n", self);
      }
    }
    r.errorKey = item != nullptr;
  } else if ((p & QZWCOMM_PROTOCOL_BUSINESS_MSGID) != 0) {
    item = cJSON_GetObjectItem(root, "rval");
  } else if ((p & kProtocolErrCode) != 0) {
    item = cJSON_GetObjectItem(root, "errCode");
  }
  if (item == nullptr) return r;  // missing result keys count as success
  r.keyFound = true;
  r.code = CommJsonToInt32(item);
  if (r.code == kWrappedError && (p & kProtocolCloud) != 0 && (p & kProtocolErrorCode) == 0) {
    // The cloud wraps a device's error as JSON text in "message".
    const char* message = cJSON_GetStringValue(cJSON_GetObjectItem(root, "message"));
    cJSON* inner = message != nullptr ? cJSON_Parse(message) : nullptr;
    const cJSON* code = inner != nullptr ? cJSON_GetObjectItem(inner, "error_code") : nullptr;
    if (cJSON_IsNumber(code)) r.code = CommJsonToInt32(code);
    cJSON_Delete(inner);
  }
  if (r.code == QZWCOMM_UNAUTHORIZED_VALUE && r.errorKey) {
    const cJSON* data = cJSON_GetObjectItem(root, "data");
    if (cJSON_IsObject(data)) {
      const cJSON* code = cJSON_GetObjectItem(data, "code");
      const cJSON* time = cJSON_GetObjectItem(data, "time");
      const cJSON* maxTime = cJSON_GetObjectItem(data, "max_time");
      e->loginFailCode = code != nullptr ? CommJsonToInt32(code) : 0;
      if (time != nullptr) e->loginFailTime = CommJsonToInt32(time);
      if (maxTime != nullptr) e->loginFailMaxTime = CommJsonToInt32(maxTime);
    }
  }
  return r;
}

void StoreKeys(int32_t commId, int32_t commIdx, const CommInfo* info, const cJSON* source, QZWCOMMUNICATION* e) {
  if (info->pKey == nullptr) return;
  CommMemberMatch items(e->config, COMM_NAME_KEY, commIdx, -1, info->pKey, info->iNumKey, source);
  for (int32_t k = 0; k < info->iNumKey; ++k) {
    const cJSON* item = items.Of(k);
    if (item == nullptr) continue;
    Tag tag = CommKeyTag(commIdx, k);
    e->StoreReplyItem(commId, &tag, item);
  }
}

void StoreGroups(int32_t commId, int32_t commIdx, const CommInfo* info, const cJSON* source, QZWCOMMUNICATION* e) {
  if (info->pGroup == nullptr) return;
  CommMemberMatch items(e->config, COMM_NAME_GROUP, commIdx, -1, info->pGroup, info->iNumGroup, source);
  for (int32_t g = 0; g < info->iNumGroup; ++g) {
    const cJSON* item = items.Of(g);
    if (item == nullptr) continue;
    e->StoreReplyGroupAt(commId, commIdx, g, item);
  }
}

bool IsCloudCommType(int32_t type) { return type == 3 || type == 5 || type == 6; }

// Stores the values of comm i of the method; false when the source of its
// response type is missing (the walk ends there).
bool StoreComm(int32_t i, const cJSON* root, const ResultCode& rc, CommMethod* m, QZWCOMMUNICATION* e) {
  const void* self = e;
  int32_t commIdx = m->commIdx[i];
  const CommInfo* info = e->config->GetComm(commIdx);
  if (info == nullptr) return true;
  int32_t commId = m->iCommID;
  int32_t type = info->iResponseType;
  if (i > 0) {
    if (type == 0 && IsCloudCommType(info->iCommType)) {
      CommEngineLog(e, QZWLOG_ERROR, "(0x%p): The QZWCOMM_PROTOCOL_BUSINESS_CLOUD, not support the combo requests more than one\n",
                    self);
      return true;
    }
    if (type >= 1 && type <= 6) {
      CommEngineLog(e, QZWLOG_ERROR, "(0x%p): The QZWCOMM_RESPONSE_TYPE_%d, not support the combo requests more than one\n", self,
                    type);
      return true;
    }
  }
  switch (type) {
    case 0: {
      const cJSON* source = root;
      if (info->iCommType == 2 &&
          (m->iMethodType == QZWCOMM_METHOD_GET || m->iMethodType == QZWCOMM_METHOD_DO)) {
        const cJSON* member = cJSON_GetObjectItem(root, info->acName);
        if (member != nullptr) source = member;
      } else if (IsCloudCommType(info->iCommType)) {
        if (m->push != 0 && !rc.keyFound) {
          source = cJSON_GetObjectItem(root, "data");
          if (source == nullptr) source = cJSON_GetObjectItem(root, "params");
        } else {
          source = cJSON_GetObjectItem(root, "result");
        }
        if (source == nullptr) return false;
      }
      StoreKeys(commId, commIdx, info, source, e);
      StoreGroups(commId, commIdx, info, source, e);
      return true;
    }
    case 1: {
      const cJSON* param = cJSON_GetObjectItem(root, "param");
      if (param == nullptr) return false;
      StoreKeys(commId, commIdx, info, param, e);
      StoreGroups(commId, commIdx, info, param, e);
      return true;
    }
    case 2: {
      const cJSON* param = cJSON_GetObjectItem(root, "param");
      if (param == nullptr) return false;
      for (const cJSON* element = param->child; element != nullptr; element = element->next) {
        const cJSON* first = element->child;
        if (first == nullptr || first->string == nullptr) continue;
        int32_t k = e->config->GetKeyIdx(first->string, commIdx);
        if (k < 0) continue;
        Tag tag = CommKeyTag(commIdx, k);
        e->StoreReplyItem(commId, &tag, first);
      }
      return true;
    }
    case 3: {
      const cJSON* param = cJSON_GetObjectItem(root, "param");
      if (param == nullptr) return false;
      for (int32_t k = 0; k < info->iNumKey; ++k) {
        const CommEntry* key = &info->pKey[k];
        if ((key->iFlag & QZWCOMM_FLAG_REPLY) == 0) continue;
        const cJSON* options = cJSON_GetObjectItem(cJSON_GetObjectItem(param, key->acName), "options");
        if (options == nullptr) continue;
        Tag tag = CommKeyTag(commIdx, k);
        e->StoreReplyItem(commId, &tag, options);
      }
      return true;
    }
    case 4:
      StoreGroups(commId, commIdx, info, root, e);
      return true;
    case 5:
      if (cJSON_GetObjectItem(root, "result") == nullptr) return false;
      StoreKeys(commId, commIdx, info, root, e);
      return true;
    case 6:
      StoreKeys(commId, commIdx, info, root, e);
      StoreGroups(commId, commIdx, info, root, e);
      return true;
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------
// Post-reply hooks

bool ListsGroup(const CommMethod* m, int32_t i, const char* groupName, const CommConfig* config) {
  const CommEntryList* list = &m->entries[i];
  for (int32_t k = 0; k < list->count && k < QZWCOMM_MAX_ENTRIES; ++k) {
    if (list->firstSub[k] < 0) continue;
    const CommGroup* g = config->GetGroup(m->commIdx[i], list->key[k]);
    if (g != nullptr && strcmp(g->acName, groupName) == 0) return true;
  }
  return false;
}

// A token from a reply for a header: refused (with a line naming the entry)
// when it holds control characters or does not fit.
bool TakeToken(QZWCOMMUNICATION* e, const std::string& value, const char* entry, bool csrf) {
  int32_t r = csrf ? e->SetCsrfToken(value.c_str()) : e->SetToken(value.c_str());
  if (r == 0) return true;
  CommEngineLog(e, QZWLOG_ERROR, "(0x%p): login reply [%s] refused, not a usable token\n", (const void*)e, entry);
  return false;
}

// The session of a successful classic-cloud login. The token is the reply's
// "token" at the root, else the one inside "result", else the reply's cookie
// (up to its first ";"); "csrfToken" of "result" is the CSRF token. Each
// value is taken out of the reply page. False (logged) when no form holds a
// token or a token cannot go into a header: such a login has no session.
bool TakeAppLoginSession(QZWCOMMUNICATION* e, CommMethod* m, int32_t commId, const char* name) {
  std::string text;
  bool found = e->GetValueString(&text, "token", commId, name) == 0;
  std::string nested;
  // Both forms are taken out, so that neither is left for a later reader.
  if (e->GetGroupValueStringAt(&nested, -1, "token", "result", commId, name) == 0 && (!found || text.empty())) {
    text = nested;
    found = true;
  }
  const char* entry = "token";
  if (!found || text.empty()) {
    char cookie[1024];
    if (m->pClient != nullptr && m->pClient->GetResponseHeader(kHeaderSetCookie, cookie) == 0) {
      char* semicolon = strchr(cookie, ';');
      if (semicolon != nullptr) *semicolon = '\0';
      text = cookie;
      entry = "Set-Cookie";
    }
  }
  if (text.empty()) {
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): login reply refused, it holds no token\n", (const void*)e);
    return false;
  }
  if (!TakeToken(e, text, entry, false)) return false;
  // A CSRF token of an earlier session never pairs with this one.
  std::string csrf;
  if (e->GetGroupValueStringAt(&csrf, -1, "csrfToken", "result", commId, name) != 0) csrf.clear();
  if (!TakeToken(e, csrf, "csrfToken", true)) return false;
  return true;
}

// 4, or 5 when the method was finished here (forwarded replies). *refused
// is set when a login reply held a token that cannot be used.
int32_t RunReplyHooks(QZWCOMMUNICATION* e, CommMethod* m, bool outer, bool* refused);

// The reply of a forwarded request parsed for the inner method. Under the
// queue mutex: a cancel on another thread frees the inner method, and the
// owner of the inner engine clears it (CancelPassthroughMethod) before it
// goes away. 1 when the inner method got its result, 0 when it has none,
// -1 when the method was cancelled meanwhile (its result is out already).
int32_t FinishForwarded(QZWCOMMUNICATION* e, CommMethod* m, int32_t commId, const std::string& text,
                        bool passthrough) {
  int32_t error = 0;
  int32_t value = 0;
  bool handled = false;
  {
    UtilMutexHold hold(&e->queueMutex);
    if (m->iCommID != commId || m->iCancelled != 0) return -1;
    if (m->innerMethod != nullptr && (!passthrough || m->innerEngine != nullptr)) {
      CommMethod* inner = m->innerMethod;
      QZWCOMMUNICATION* parser = passthrough ? m->innerEngine : e;
      if (parser->ParseResponse(text.c_str(), inner) != 0) {
        error = QZWCOMM_RESULT_ERROR;
      } else {
        bool innerRefused = false;
        if (passthrough) RunReplyHooks(parser, inner, false, &innerRefused);
        if (innerRefused) {
          error = QZWCOMM_RESULT_ERROR;
        } else {
          value = inner->resultCode;
        }
      }
      handled = true;
    }
  }
  if (!handled) return 0;
  // The result goes to the inner chain only; the outer method is freed
  // without a message of its own.
  e->FinishMethod(m, error, value);
  return 1;
}

int32_t RunReplyHooks(QZWCOMMUNICATION* e, CommMethod* m, bool outer, bool* refused) {
  const void* self = e;
  const CommConfig* config = e->config;
  if (config == nullptr) return 4;
  int32_t commId = m->iCommID;
  bool succeeded = m->resultCode == 0;
  for (int32_t i = 0; i < m->iRequestCommNum && i < QZWCOMM_MAX_METHOD_COMMS; ++i) {
    const char* name = config->GetCommName(m->commIdx[i]);
    if (name == nullptr) continue;
    std::string text;
    if (strcmp(name, "startsession") == 0) {
      int32_t number = 0;
      if (succeeded && e->GetValueInt(&number, "param", commId, name) == 0) e->SetLoginNumber(number);
    } else if (strcmp(name, "startdialog") == 0) {
      if (succeeded && e->GetValueString(&text, "token", commId, name) == 0 &&
          !TakeToken(e, text, "token", false)) {
        e->ClearLogin();
        *refused = true;
        return 4;
      }
    } else if (strcmp(name, "user_management") == 0) {
      if (succeeded && ListsGroup(m, i, "change_user_info", config)) {
        e->ClearLogin();
        CommEngineLog(e, QZWLOG_DEBUG, "(0x%p): change_user_info, clear token\n", self);
      }
    } else if (strcmp(name, "login") == 0) {
      int32_t p = e->iProtocol;
      if ((p & QZWCOMM_PROTOCOL_BUSINESS_APP) != 0) {
        if (!succeeded) {
          e->ClearLogin();
          CommEngineLog(e, QZWLOG_DEBUG, "(0x%p): login error, clear token\n", self);
          continue;
        }
        if (!TakeAppLoginSession(e, m, commId, name)) {
          e->ClearLogin();
          e->SetCsrfToken("");
          *refused = true;
          return 4;
        }
        e->SetLoggedIn(1);
      } else if ((p & QZWCOMM_PROTOCOL_BUSINESS_SLP) != 0) {
        if (!succeeded) {
          e->SetLoggedIn(0);
          continue;
        }
        if (e->GetValueString(&text, "stok", commId, name) == 0 ||
            e->GetGroupValueStringAt(&text, -1, "stok", "null", commId, name) == 0) {
          if (!TakeToken(e, text, "stok", false)) {
            e->ClearLogin();
            *refused = true;
            return 4;
          }
        }
        e->SetLoggedIn(1);
      } else if ((p & QZWCOMM_PROTOCOL_BUSINESS_VMS) != 0) {
        if (!succeeded) {
          e->SetLoggedIn(0);
          continue;
        }
        char cookie[1024];
        if (m->pClient != nullptr && m->pClient->GetResponseHeader(kHeaderSetCookie, cookie) == 0) {
          char* semicolon = strchr(cookie, ';');
          if (semicolon != nullptr) *semicolon = '\0';
          if (!TakeToken(e, cookie, "Set-Cookie", false)) {
            e->ClearLogin();
            *refused = true;
            return 4;
          }
        }
        if (e->GetGroupValueStringAt(&text, -1, "csrfToken", "result", commId, name) == 0 &&
            !TakeToken(e, text, "csrfToken", true)) {
          e->ClearLogin();
          *refused = true;
          return 4;
        }
        std::string region;
        if (e->GetGroupValueStringAt(&region, -1, "regionUrl", "result", commId, name) == 0 && !region.empty()) {
          if (CommIsHttpsRegionUrl(region.c_str()) && region.size() < sizeof(e->host)) {
            e->SetHost(region.c_str());  // resets the pool's connections
            e->SetRegionUnchanged(0);
          } else {
            CommEngineLog(e, QZWLOG_ERROR, "(0x%p): login reply [regionUrl] refused, not an https URL\n", self);
            e->SetRegionUnchanged(1);
          }
        } else {
          e->SetRegionUnchanged(1);
        }
        std::string type;
        int32_t qems = e->GetGroupValueStringAt(&type, -1, "type", "result", commId, name) == 0 && type == "QEMS";
        e->SetUrlForwardMode(qems ? 1 : 0);
        e->SetLoggedIn(1);
      } else {
        CommEngineLog(e, QZWLOG_ERROR, "(0x%p): unknow protocol for login, [0x%X]\n", self, (unsigned)p);
      }
    } else if (strcmp(name, "getmediadata") == 0) {
      if (succeeded) {
        int32_t remaining = 0;
        e->GetValueInt(&remaining, "rem_size", commId, name);
        e->BeginMediaStream(commId, m->outQueue, remaining);
      }
    } else if (outer && (strstr(name, "passthrough") != nullptr || strstr(m->url, "checkPassthrough") != nullptr)) {
      if (!succeeded) {
        CommEngineLog(e, QZWLOG_ERROR, "(0x%p): passthrough get responseData error", self);
        continue;
      }
      if (e->GetValueString(&text, "result", commId, name) == 0) {
        int32_t done = FinishForwarded(e, m, commId, text, true);
        if (done > 0) return 5;
        if (done == 0) CommEngineLog(e, QZWLOG_ERROR, "(0x%p): Method param is NULL, passthrough response parse error\n", self);
        continue;
      }
      int32_t code = 0;
      if (e->GetValueInt(&code, "errorCode", commId, name) == 0) {
        // The result goes under the method's own comm id; the inner
        // method is freed without one.
        CommMethod* inner = nullptr;
        {
          UtilMutexHold hold(&e->queueMutex);
          if (m->iCommID == commId && m->iCancelled == 0) {
            inner = m->innerMethod;
            m->innerMethod = nullptr;
          }
        }
        while (inner != nullptr) {
          CommMethod* next = inner->innerMethod;
          free(inner);
          inner = next;
        }
        m->resultCode = code;
        e->FinishMethod(m, 0, code);
        return 5;
      }
    } else if (outer && strstr(name, "forward") != nullptr) {
      if (succeeded && e->GetValueString(&text, "content", commId, name) == 0) {
        int32_t done = FinishForwarded(e, m, commId, text, false);
        if (done > 0) return 5;
        if (done == 0) CommEngineLog(e, QZWLOG_ERROR, "(0x%p): Method param is NULL, forward response parse error\n", self);
      } else {
        CommEngineLog(e, QZWLOG_ERROR, "(0x%p): forward get content error", self);
      }
    }
  }
  return 4;
}

}  // namespace

int32_t CommIsHttpsRegionUrl(const char* text) {
  if (text == nullptr || strncasecmp(text, "https://", 8) != 0) return 0;
  const char* p = text + 8;
  const char* hostStart = p;
  while (*p != '\0' && *p != '/') {
    unsigned char c = (unsigned char)*p;
    if (!isalnum(c) && c != '-' && c != '.' && c != '[' && c != ']' && c != ':') return 0;
    ++p;
  }
  if (p == hostStart || *hostStart == ':') return 0;
  for (; *p != '\0'; ++p) {
    unsigned char c = (unsigned char)*p;
    if (c <= 0x20 || c == 0x7f) return 0;
  }
  return 1;
}

int QZWCOMMUNICATION::ParseResponse(const char* text, CommMethod* method) {
  const void* self = this;
  if (text == nullptr || method == nullptr || config == nullptr) {
    CommEngineLog(this, QZWLOG_ERROR, "(0x%p): Param is null, parse response faild\n", self);
    return -1;
  }
  // Read into the scanner's blocks: no node or text allocated per value.
  CommJsonScan reply;
  const cJSON* root = reply.Read(text);
  if (root == nullptr) {
    CommEngineLog(this, QZWLOG_ERROR, "(0x%p): json is not valid to build a json object\n", self);
    return -1;
  }
  ResultCode rc = ReadResultCode(root, this);
  const cJSON* source = root;
  if ((iProtocol & QZWCOMM_PROTOCOL_BUSINESS_PLAYER) != 0) {
    const cJSON* seq = cJSON_GetObjectItem(root, "seq");
    int32_t seqRead = seq != nullptr ? CommJsonToInt32(seq) : method->seq;
    if (method->push == 0 && seqRead != method->seq) {
      return -7;
    }
    const cJSON* params = cJSON_GetObjectItem(root, "params");
    if (params != nullptr) {
      source = params;
      const cJSON* code = cJSON_GetObjectItem(params, "error_code");
      if (code != nullptr) {
        rc.code = CommJsonToInt32(code);
        rc.keyFound = true;
      }
    }
  }
  method->resultCode = rc.code;
  {
    // The reply's values go in under one hold of the page's lock (each
    // store takes it again, which costs less when it is held already) and
    // one reading of its clock.
    CommValuePageHold hold(&replyPage);
    for (int32_t i = 0; i < method->iRequestCommNum && i < QZWCOMM_MAX_METHOD_COMMS; ++i) {
      const char* name = config->GetCommName(method->commIdx[i]);
      CommEngineLog(this, QZWLOG_INFO, "(0x%p):  [=====ParseResponse] CommName: %s, pMethod->iRequestCommNum: %d \n",
                    self, name != nullptr ? name : "", method->iRequestCommNum);
      if (!StoreComm(i, source, rc, method, this)) break;
    }
  }
  return 0;
}

int QZWCOMMUNICATION::HandleMethodResult(CommMethod* method) {
  if (method == nullptr) return 4;
  bool refused = false;
  int32_t r = RunReplyHooks(this, method, true, &refused);
  if (refused) {
    // A login whose token cannot be used has not succeeded.
    FinishMethod(method, QZWCOMM_RESULT_ERROR, 0);
    return 5;
  }
  return r;
}

int QZWCOMMUNICATION::MethodExecuteParse(CommMethod* method) {
  const void* self = this;
  if (method == nullptr) return QZWCOMM_EXECUTE_STATE_DONE;
  if (method->response != nullptr && CommEngineLogs(this, 4)) {
    // Replies go to the debug log with their secrets masked.
    std::string masked(2 * strlen(method->response) + 16, '\0');
    if (CommMaskSecrets(method->response, &masked[0], (int32_t)masked.size()) < 0) masked[0] = '\0';
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [Response][%d]:\n%s\n", self, method->iCommID, masked.c_str());
  }
  int32_t r = ParseResponse(method->response, method);
  if (r == -7 && (iProtocol & QZWCOMM_PROTOCOL_BUSINESS_PLAYER) != 0) {
    CommEngineLog(this, QZWLOG_ERROR, "(0x%p): State parse response error, the seq may not match, try to recvive again\n", self);
    return QZWCOMM_EXECUTE_STATE_RECEIVE;
  }
  if (r != 0) {
    CommEngineLog(this, QZWLOG_ERROR, "(0x%p): State parse response error\n", self);
    FinishMethod(method, QZWCOMM_RESULT_ERROR, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  if (method->resultCode == 0) {
    for (int32_t i = 0; i < method->iRequestCommNum && i < QZWCOMM_MAX_METHOD_COMMS; ++i) {
      SaveSuccessMessage(method->iCommID, method->commIdx[i]);
    }
  }
  if (method->resultCode == QZWCOMM_UNAUTHORIZED_VALUE || method->resultCode == kUnauthorizedSession) {
    loggedIn = 0;
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): rval is unauth, clear token\n", self);
    if (defaultOutQueue != nullptr) PostResult(-1, defaultOutQueue, 0, QZWCOMM_UNAUTHORIZED_VALUE);
  }
  if (HandleMethodResult(method) != QZWCOMM_EXECUTE_STATE_DONE) FinishMethod(method, 0, method->resultCode);
  return QZWCOMM_EXECUTE_STATE_DONE;
}
