// The create-state seam over the body and URL builders.
#include "engine/comm/qzwcomm_request_build.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/comm_request_url.h"
#include "engine/comm/comm_signature.h"
#include "engine/comm/comm_value_page.h"
#include "engine/comm/qzwcomm.h"

// Fills the engine's url and buffer for one request and takes its file details from the request
// page. For a query-string method CommRequestBuildUrl has to run first, because
// CommRequestBuildHttpBody appends the query to whatever url already holds. A null engine or
// method gives -1 from the builders, before either field is touched.
int CommRequestBuildUrl(QZWCOMMUNICATION* engine, CommMethod* method) {
  if (engine == nullptr || method == nullptr) return -1;
  return BuildRequestUrl(method, engine);
}

int CommRequestBuildHttpBody(QZWCOMMUNICATION* engine, CommMethod* method) {
  if (engine == nullptr || method == nullptr) return -1;
  // POST and query methods return 0 without writing a body, so this is what keeps the previous
  // request's text from going out with them.
  engine->buffer[0] = '\0';
  // Tested before the method type, so a POST or query method with signing version 2 also gets the
  // signed body.
  if (method->signingVersion == 2) return BuildV2SignedBody(engine->buffer, method, engine);
  if (method->iMethodType == QZWCOMM_METHOD_POST) return 0;
  if (method->iMethodType == QZWCOMM_METHOD_QUERY) {
    std::string query;
    CreateQueryString(method, &query, engine);
    size_t used = strlen(engine->url);
    // A cut query would send other values than the caller set.
    if (used + query.size() >= sizeof(engine->url)) return -1;
    // The extra byte copies the terminator: 100 characters of URL and 20 of query write bytes 100
    // to 120.
    memcpy(engine->url + used, query.c_str(), query.size() + 1);
    return 0;
  }
  return CreateJSONRoot(engine->buffer, method, engine);
}

int CommRequestBuildJson(QZWCOMMUNICATION* engine, CommMethod* method) {
  if (engine == nullptr || method == nullptr) return -1;
  return CreateJSONRoot(engine->buffer, method, engine);
}

void CommRequestTakeFileInfo(QZWCOMMUNICATION* engine, CommMethod* method, int* sizeOut, char* md5Out,
                             size_t md5Size) {
  // Set before the null checks, so an early return still leaves defined outputs.
  if (sizeOut != nullptr) *sizeOut = 0;
  if (md5Out != nullptr && md5Size > 0) md5Out[0] = '\0';
  if (engine == nullptr || method == nullptr || engine->config == nullptr) return;
  int comm = method->commIdx[0];
  int sizeKey = engine->config->GetKeyIdx("filesize", comm);
  int md5Key = engine->config->GetKeyIdx("filemd5", comm);
  if (sizeKey >= 0 && sizeOut != nullptr) {
    Tag t = CommKeyTag(comm, sizeKey);
    int32_t v = 0;
    if (engine->requestPage.TakeInt(method->iCommID, &v, &t) == 0) *sizeOut = v;
  }
  if (md5Key >= 0 && md5Out != nullptr && md5Size > 0) {
    Tag t = CommKeyTag(comm, md5Key);
    engine->requestPage.TakeChar(method->iCommID, md5Out, md5Size, &t);
  }
}
