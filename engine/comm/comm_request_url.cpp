// Request URLs and protocol headers of the HTTP transports.
#include "engine/comm/comm_request_url.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_signature.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/util_time.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// SetHeader takes a header's position and not its name, so these numbers have to agree with the
// numbering of the HTTP client.
const int kHeaderCookie = 7;
const int kHeaderContentType = 15;
const int kHeaderXToken = 18;
const int kHeaderCsrfToken = 42;
const int kHeaderSourceType = 43;
// Thirteen digits give at most 9999999999999, which fits a long long, so the strtoll in FindPwdUrl
// cannot overflow.
const int kMaxTimespanDigits = 13;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Runs vsnprintf twice: the first pass only measures, the second writes into a string of exactly
// that size, so no URL is cut here. An empty result or a formatting error both give an empty
// string.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up its argument list, so it works on a copy and leaves args fresh for
  // the second pass.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // vsnprintf also writes a terminator; the extra character makes room for it and the last
    // resize drops it again.
    out.resize((size_t)n + 1);
    vsnprintf(&out[0], out.size(), format, args);
    out.resize((size_t)n);
  }
  va_end(args);
  return out;
}

// A case-sensitive substring test, so "getFeedbackList" matches "Feedback". Null text counts as no
// match.
bool Contains(const char* text, const char* part) { return text != nullptr && strstr(text, part) != nullptr; }

// A token with a control character could split a header or a URL.
bool HasControl(const char* text) {
  // Read as unsigned: with a signed char, bytes from 0x80 up would be negative, fall below 0x20
  // and make every UTF-8 text look like control characters.
  for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; ++p) {
    if (*p < 0x20 || *p == 0x7f) return true;
  }
  return false;
}

std::string Encode(const char* text) {
  // A byte can grow to three characters ("/" becomes "%2F"), and UrlEncode is not told the buffer
  // size. Three bytes of text therefore get 3 * 3 + 1 = 10 bytes.
  std::vector<char> out(strlen(text) * 3 + 1);
  UrlEncode(text, out.data());
  return std::string(out.data());
}

void SetHeader(QZ_HTTPCLIENT* client, int index, const char* value) {
  if (client != nullptr) client->SetHeader(index, value);
}

// Working state of one BuildRequestUrl call. The pointers are borrowed, and methodUrl points at a
// local array of that call, so the struct must not outlive it. TokenUrl sets url first, then
// PathStep may replace or extend it.
struct UrlBuild {
  QZWCOMMUNICATION* engine;
  CommMethod* method;
  QZ_HTTPCLIENT* client;
  const char* comm;  // first comm's name, "" when missing
  const char* methodUrl;
  const char* orderSalt;  // a deployment secret of the engine
  std::string url;
};

// The token texts that go out, checked.
int CheckedToken(UrlBuild* b, const char* token, const char* what) {
  // The log line names the kind of token and leaves out its value. An empty token passes.
  if (HasControl(token)) {
    CommEngineLog(b->engine, QZWLOG_ERROR, "(0x%p): %s refused: it holds control characters\n", (void*)b->engine, what);
    return -1;
  }
  return 0;
}

int OrderUrl(UrlBuild* b) {
  // Widened before the multiplication, because 1700000000 * 1000 does not fit 32 bits. The same t
  // is signed and written into the URL; the two must stay equal for the signature to match.
  long long t = (long long)GetTimeSeconds() * 1000;
  char signature[COMM_SIGNATURE_SIZE];
  if (OrderSignature(signature, t, b->orderSalt) != 0) {
    CommEngineLog(b->engine, QZWLOG_ERROR, "(0x%p): order request: the order salt is not set\n", (void*)b->engine);
    return -1;
  }
  b->url = Format("/%s/order?timespan=%lld&signature=%s", b->methodUrl, t, signature);
  return 0;
}

int FindPwdUrl(UrlBuild* b) {
  QZWCOMMUNICATION* e = b->engine;
  CommMethod* m = b->method;
  int commIdx = m->commIdx[0];
  // Without a config the key is -1, and the key test below comes before TakeChar, so no lookup is
  // made with a bad index.
  int key = e->config != nullptr ? e->config->GetKeyIdx("timespan", commIdx) : -1;
  char timespan[32] = "";
  Tag tag = CommKeyTag(commIdx, key);
  // Taken out so that the body does not repeat it.
  if (key < 0 || e->requestPage.TakeChar(m->iCommID, timespan, sizeof(timespan), &tag) != 0) {
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): password recovery request without \"timespan\"\n", (void*)e);
    return -1;
  }
  size_t n = strlen(timespan);
  // Takes 1 to 13 characters, all decimal digits; the loop stops at the first other one, so "-5"
  // and "1e3" fail. The text goes into the URL without encoding, which relies on this check.
  bool digits = n > 0 && n <= (size_t)kMaxTimespanDigits;
  for (size_t i = 0; digits && i < n; ++i) digits = timespan[i] >= '0' && timespan[i] <= '9';
  if (!digits) {
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): password recovery request: \"timespan\" is not a decimal time\n", (void*)e);
    return -1;
  }
  // The signature covers whole seconds while the URL keeps the full text: "1700000000123" is
  // signed as 1700000000 and sent unchanged.
  long long seconds = strtoll(timespan, nullptr, 10) / 1000;
  char signature[COMM_SIGNATURE_SIZE];
  if (FindPwdSignature(signature, e->token, seconds) != 0) return -1;
  b->url = Format("/app/security?timespan=%s&signature=%s", timespan, signature);
  SetHeader(b->client, kHeaderContentType, "application/x-www-form-urlencoded");
  return 0;
}

// Step 2: the first matching business bit decides.
int TokenUrl(UrlBuild* b) {
  QZWCOMMUNICATION* e = b->engine;
  CommMethod* m = b->method;
  int p = e->iProtocol;
  // Checked ahead of the family choice, so a token with control characters fails each family, even
  // one that does not send it.
  if (CheckedToken(b, e->token, "token") != 0) return -1;
  // A separate encoded copy, so a logout branch can wipe the engine's token without touching the
  // URL text.
  std::string token = Encode(e->token);
  // The order of these tests is the priority when several bits are set: with 0x4 and 0x2 together,
  // this branch returns and the device API branch is not reached.
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_APP) != 0) {
    if (Contains(b->comm, "Feedback")) {
      b->url = Format("/feedback/?token=%s", token.c_str());
    } else if (Contains(b->comm, "requestUrl") || Contains(b->comm, "requestPlatformInfo")) {
      b->url = Format("/ipcservice/?token=%s", token.c_str());
    } else {
      b->url = Format("/%s?token=%s", b->methodUrl, token.c_str());
    }
    // An exact match, unlike the substring tests above. With the token wiped, the next
    // BuildRequestUrl call skips TokenUrl until a new token is stored.
    if (strcmp(b->comm, "logout") == 0) {
      e->loggedIn = 0;
      memset(e->token, 0, sizeof(e->token));
      CommEngineLog(e, QZWLOG_DEBUG, "(0x%p): logout, clear token\n", (void*)e);
    }
    return 0;
  }
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_DM) != 0) {
    b->url = Format("/app?token=%s", token.c_str());
    return 0;
  }
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_SERVICE) != 0) {
    // This comm goes out with the engine's token and returns before the bizToken is checked; the
    // other comms of this family send the bizToken instead.
    if (Contains(b->comm, "getBizToken")) {
      b->url = Format("/%s/%s?token=%s", b->methodUrl, b->comm, token.c_str());
      return 0;
    }
    if (CheckedToken(b, e->bizToken, "bizToken") != 0) return -1;
    std::string biz = Encode(e->bizToken);
    // With a share id, the same bizToken travels under the name sharerBizToken.
    if (m->shareId[0] != '\0') {
      std::string share = Encode(m->shareId);
      b->url = Format("/%s/%s?shareId=%s&sharerBizToken=%s", b->methodUrl, b->comm, share.c_str(), biz.c_str());
    } else {
      b->url = Format("/%s/%s?bizToken=%s", b->methodUrl, b->comm, biz.c_str());
    }
    return 0;
  }
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_VMS) != 0) {
    if (CheckedToken(b, e->csrfToken, "csrfToken") != 0) return -1;
    // The path step makes the URL.
    SetHeader(b->client, kHeaderCookie, e->token);
    // An empty CSRF token sets no header, whereas the cookie above is set in any case.
    if (e->csrfToken[0] != '\0') SetHeader(b->client, kHeaderCsrfToken, e->csrfToken);
    SetHeader(b->client, kHeaderSourceType, "vms_pc_client");
    // Both tokens are wiped here, not just the login token. The url is still empty at this point;
    // PathStep fills it for this family.
    if (strcmp(b->comm, "logout") == 0) {
      e->loggedIn = 0;
      memset(e->token, 0, sizeof(e->token));
      memset(e->csrfToken, 0, sizeof(e->csrfToken));
      CommEngineLog(e, QZWLOG_DEBUG, "(0x%p): vms logout, clear token\n", (void*)e);
    }
    return 0;
  }
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_ORDER) != 0) return OrderUrl(b);
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_FINDPWD) != 0) return FindPwdUrl(b);
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_SLP) != 0) {
    CommEngineLog(e, QZWLOG_DEBUG, "(0x%p): device API request, method type %d\n", (void*)e, m->iMethodType);
    // The POST form carries no token in its path; other method types put it in the path itself, as
    // "/stok=TOKEN/ds", not in a query.
    if (m->iMethodType == QZWCOMM_METHOD_POST) {
      b->url = "/factory_default";
    } else {
      b->url = Format("/stok=%s/ds", token.c_str());
    }
    return 0;
  }
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_STAT) != 0) {
    // Of the four URLs here, only "/queryMobileInfo" goes out without the X-Token header.
    bool mobileInfo = false;
    if (Contains(b->comm, "activity_event")) {
      b->url = "/stat";
    } else if (Contains(b->comm, "query_switch")) {
      b->url = "/querySwitch";
    } else if (Contains(b->comm, "query_mobileInfo")) {
      b->url = "/queryMobileInfo";
      mobileInfo = true;
    } else {
      b->url = "/";
    }
    if (!mobileInfo) {
      char header[128];
      // A header takes the token as it is; the percent-encoded copy is for URLs.
      snprintf(header, sizeof(header), "%s;tokenType=appToken", e->token);
      SetHeader(b->client, kHeaderXToken, header);
    }
    return 0;
  }
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_MESSAGE) != 0) {
    b->url = Format("/%s?token=%s", b->methodUrl, token.c_str());
    return 0;
  }
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_MSGALARM) != 0) {
    b->url = Format("/msg-alarm/app?token=%s", token.c_str());
    return 0;
  }
  // No URL scheme of its own: the root, never the previous method's URL.
  b->url = "/";
  return 0;
}

// Steps 3 to 5: the path forms that replace or extend the token URL.
int PathStep(UrlBuild* b) {
  QZWCOMMUNICATION* e = b->engine;
  int p = e->iProtocol;
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_VMS) != 0) {
    if (Contains(b->methodUrl, "checkPassthrough")) {
      b->url = b->methodUrl;  // the method URL names the whole path
      return 0;
    }
    // No leading slash is added, so the method URL has to bring its own. The result replaces
    // whatever TokenUrl left.
    b->url = Format("%s/%s", b->methodUrl, b->comm);
    // Tested on the joined URL because the text can span the join: "/api/token" and comm "login"
    // give "/api/token/login". For the comm "login" TokenUrl was skipped, so the cookie has to be
    // set here.
    if (Contains(b->url.c_str(), "token/login")) {
      if (CheckedToken(b, e->token, "token") != 0) return -1;
      SetHeader(b->client, kHeaderCookie, e->token);
      CommEngineLog(e, QZWLOG_DEBUG, "(0x%p): vms token login, set cookie:%s\n", (void*)e, "***");
    }
    return 0;
  }
  bool app = (p & QZWCOMM_PROTOCOL_BUSINESS_APP) != 0;
  bool plain = app && (Contains(b->methodUrl, "batchGetIntlFwList") || Contains(b->methodUrl, "validateForSoftware"));
  // Replacing the URL also drops the "?token=" part that TokenUrl wrote.
  if ((p & QZWCOMM_PROTOCOL_BUSINESS_PATH) != 0 || (app && strcmp(b->methodUrl, "/api/v2/account") == 0)) {
    b->url = Format("%s/%s", b->methodUrl, b->comm);
  } else if (plain) {
    b->url = b->methodUrl;
  }
  // Runs for a plain method URL even when the path form above was chosen. The first parameter
  // needs "?", later ones "&": "/x/batchGetIntlFwList" with "a=1" becomes
  // "/x/batchGetIntlFwList?a=1".
  if (plain && e->queryString[0] != '\0') {
    b->url += strchr(b->url.c_str(), '?') != nullptr ? "&" : "?";
    b->url += e->queryString;
  }
  return 0;
}

}  // namespace

// Works in two stages on one UrlBuild: TokenUrl picks the endpoint family and its token form, then
// PathStep replaces or extends that URL for families addressed by path. The engine's url is
// written only at the very end, so a failure leaves the previous request's URL there and the
// caller must test the result. Headers already set, and a logout already done, are not undone.
int BuildRequestUrl(CommMethod* method, QZWCOMMUNICATION* engine) {
  if (method == nullptr || engine == nullptr) return -1;
  UrlBuild b;
  b.engine = engine;
  b.method = method;
  b.client = method->pClient;
  const char* comm = nullptr;
  // Only the first comm steers the URL. A missing config, comm or name becomes "", which keeps the
  // later strcmp calls away from null.
  if (engine->config != nullptr && method->iRequestCommNum > 0) comm = engine->config->GetCommName(method->commIdx[0]);
  b.comm = comm != nullptr ? comm : "";
  char methodUrl[QZWCOMM_METHOD_URL_SIZE];
  snprintf(methodUrl, sizeof(methodUrl), "%s", method->url);
  b.methodUrl = methodUrl;
  b.orderSalt = engine->orderSalt;
  // A login ignores a token still held from before. PathStep runs after "/" too and can still
  // replace it.
  if (engine->token[0] == '\0' || strcmp(b.comm, "login") == 0) {
    b.url = "/";
  } else if (TokenUrl(&b) != 0) {
    return -1;
  }
  if (PathStep(&b) != 0) return -1;
  if (b.url.size() > COMM_URL_MAX) {
    // A cut URL would carry a cut token or signature.
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): request URL of %zu characters does not fit\n", (void*)engine, b.url.size());
    return -1;
  }
  // At most 287 characters and the terminator, so the url field needs 288 bytes.
  memcpy(engine->url, b.url.c_str(), b.url.size() + 1);
  return 0;
}
