// Decoding, checks and answers of the update cloud's JSON requests.
#include "tests/peers/update_cloud/update_cloud_routes.h"

#include <stdlib.h>

#include <cjson/cJSON.h>

#include "tests/peers/update_cloud/update_cloud_installer.h"

namespace updatecloud {

namespace {

// Collects the first thing wrong with a request.
class Checks {
 public:
  // Later failures are ignored, so the order of the checks decides which problem is reported, and
  // checks may go on after a failure.
  void Fail(const std::string& what) {
    if (problem_.empty()) problem_ = what;
  }
  // A null want asks only that the name be present, whatever its value.
  void Query(const Request& r, const char* name, const char* want) {
    auto it = r.query.find(name);
    if (it == r.query.end()) return Fail(std::string("query lacks ") + name);
    if (want != nullptr && it->second != want) Fail(std::string("query ") + name + " is \"" + it->second + "\"");
  }
  // Returns the value so that the caller can demand the same one in the body. After a failure the
  // body comparison may fail too, but the first problem stands.
  std::string QueryText(const Request& r, const char* name) {
    auto it = r.query.find(name);
    if (it == r.query.end() || it->second.empty()) {
      Fail(std::string("query ") + name + " is empty");
      return "";
    }
    return it->second;
  }
  // A string member; want null: any non-empty text.
  void Text(const cJSON* object, const char* name, const char* want) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsString(item)) return Fail(std::string("body lacks the text ") + name);
    std::string v = item->valuestring;
    if (want == nullptr ? v.empty() : v != want) Fail(std::string("body ") + name + " is \"" + v + "\"");
  }
  // Only the type is checked, not the value.
  void Number(const cJSON* object, const char* name) {
    if (!cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(object, name))) {
      Fail(std::string("body lacks the number ") + name);
    }
  }
  const std::string& Problem() const { return problem_; }

 private:
  std::string problem_;
};

// Takes ownership of root and frees it with all its members, so the caller must not use any
// pointer into it afterwards.
std::string Print(cJSON* root) {
  char* text = cJSON_PrintUnformatted(root);
  std::string s = text != nullptr ? text : "{}";
  cJSON_free(text);
  cJSON_Delete(root);
  return s;
}

// Problem goes both into the message for the client and into the reply, from where Answer records
// it. An empty problem gives the message "error" and leaves the record without a complaint, which
// suits errors the modes ask for.
JsonReply ErrorReply(int code, const std::string& problem) {
  cJSON* root = cJSON_CreateObject();
  cJSON_AddNumberToObject(root, "errorCode", code);
  cJSON_AddStringToObject(root, "message", problem.empty() ? "error" : problem.c_str());
  JsonReply r;
  r.body = Print(root);
  r.problem = problem;
  return r;
}

std::string SelfUrl(int port) { return "https://127.0.0.1:" + std::to_string(port); }

// The body as a JSON object, or null (with the problem noted).
cJSON* BodyObject(const Request& request, Checks* checks) {
  // A wrong method or framing is noted but parsing goes on, so a non-null result does not mean the
  // request passed; callers still have to look at Problem(). The caller owns the object returned.
  // A chunked body is refused here, although RequestReader can read it.
  if (request.method != "POST") checks->Fail("method " + request.method);
  if (request.framing != "length") checks->Fail("body framing " + request.framing);
  cJSON* root = cJSON_Parse(request.body.c_str());
  if (!cJSON_IsObject(root)) {
    checks->Fail("body is not a JSON object");
    cJSON_Delete(root);
    return nullptr;
  }
  return root;
}

}  // namespace

// The name is put in without encoding, which matches the plain comparison in Peer::Answer.
std::string InstallerUrl(const Config& config, int port) { return SelfUrl(port) + "/download/" + config.name; }

// Checks query and body first and looks at the service mode only when both pass, so a malformed
// request gets kMalformedRequest in every mode.
JsonReply AnswerValidate(const Request& request, const Config& config, int port) {
  Checks c;
  c.Query(request, "model", "default");
  std::string hwId = c.QueryText(request, "hwId");
  c.Query(request, "hwVer", "1.0");
  std::string oemId = c.QueryText(request, "oemId");
  c.Query(request, "fwVer", "");
  c.Query(request, "deviceType", "VOD.PC.CLIENTSOFTWARE");
  if (request.query.count("token") != 0) c.Fail("the validation carries a token");
  cJSON* body = BodyObject(request, &c);
  if (body != nullptr) {
    // The table borrows the text of hwId and oemId, which must outlive it. Using the query's
    // values here makes the body repeat the same two identifiers.
    const struct {
      const char* key;
      const char* want;
    } fields[] = {{"deviceType", "VOD.PC.CLIENTSOFTWARE"}, {"deviceModel", "default"}, {"hwId", hwId.c_str()},
                  {"deviceHwVer", "default"}, {"fwVer", ""}, {"fwId", ""}, {"controllerVersion", ""},
                  {"pellancId", "xxx"}, {"oemId", oemId.c_str()}, {"deviceName", "default"},
                  {"deviceMac", "default"}};
    for (const auto& f : fields) c.Text(body, f.key, f.want);
    cJSON_Delete(body);
  }
  if (!c.Problem().empty()) return ErrorReply(kMalformedRequest, c.Problem());
  const std::string& mode = config.service;
  // Skips the six characters of "error:", so "error:-5" answers with errorCode -5.
  if (mode.rfind("error:", 0) == 0) return ErrorReply(atoi(mode.c_str() + 6), "");
  cJSON* root = cJSON_CreateObject();
  cJSON_AddNumberToObject(root, "errorCode", 0);
  cJSON* result = cJSON_AddObjectToObject(root, "result");
  if (mode == "self") {
    // The older field names a port nobody listens on: a client that takes
    // it instead of the newer one fails its next request.
    cJSON_AddStringToObject(result, "serverUrl", "https://127.0.0.1:1");
    cJSON_AddStringToObject(result, "serverUrlV2", SelfUrl(port).c_str());
  } else if (mode == "v1") {
    cJSON_AddStringToObject(result, "serverUrl", SelfUrl(port).c_str());
  } else if (mode != "none") {
    // Any other mode text is handed out as the address itself. With "none" the result object stays
    // empty.
    cJSON_AddStringToObject(result, "serverUrlV2", mode.c_str());
  }
  JsonReply r;
  r.body = Print(root);
  return r;
}

// Works like AnswerValidate: all checks first, then the fwlist mode shapes the reply. The modes
// differ in how much of the list they leave out.
JsonReply AnswerFwList(const Request& request, const Config& config, int port) {
  Checks c;
  c.Query(request, "model", "default");
  std::string hwId = c.QueryText(request, "hwId");
  c.Query(request, "hwVer", "1.0");
  std::string oemId = c.QueryText(request, "oemId");
  c.Query(request, "fwVer", "");
  c.Query(request, "deviceType", "ORVEX_CONFIG_TOOL");
  c.Query(request, "user", "default");
  c.Query(request, "deviceId", "default");
  c.Query(request, "deviceToken", "default");
  if (request.query.count("token") != 0) c.Fail("the installer query carries a token");
  cJSON* body = BodyObject(request, &c);
  if (body != nullptr) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(body, "queryList");
    // The single entry is read below without a further size test, so this check has to come first.
    if (!cJSON_IsArray(list) || cJSON_GetArraySize(list) != 1) {
      c.Fail("body queryList is not a list of one entry");
    } else {
      const cJSON* q = cJSON_GetArrayItem(list, 0);
      c.Text(q, "hwId", hwId.c_str());
      c.Text(q, "oemId", oemId.c_str());
      // Any string passes, even an empty one, because the version depends on the client.
      if (!cJSON_IsString(cJSON_GetObjectItemCaseSensitive(q, "devFwCurrentVer"))) {
        c.Fail("body lacks the text devFwCurrentVer");
      }
      c.Text(q, "fwId", "");
      c.Text(q, "locale", nullptr);
    }
    c.Text(body, "pellancId", "xxx");
    cJSON_Delete(body);
  }
  if (!c.Problem().empty()) return ErrorReply(kMalformedRequest, c.Problem());
  if (config.fwlist == "uptodate") return ErrorReply(kUpToDate, "");
  cJSON* root = cJSON_CreateObject();
  cJSON_AddNumberToObject(root, "errorCode", 0);
  cJSON* result = cJSON_AddObjectToObject(root, "result");
  // "missing" leaves out fwList altogether, while "empty" sends it as an array without entries.
  if (config.fwlist != "missing") {
    cJSON* list = cJSON_AddArrayToObject(result, "fwList");
    if (config.fwlist != "empty") {
      cJSON* entry = cJSON_CreateObject();
      cJSON_AddNumberToObject(entry, "errorCode", 0);
      cJSON_AddStringToObject(entry, "fwVer", (config.version + " Build 20260101").c_str());
      // Only "forced" gives 4; "optional" and "nomd5" both give 1.
      cJSON_AddNumberToObject(entry, "fwType", config.fwlist == "forced" ? 4 : 1);
      cJSON_AddStringToObject(entry, "fwUrl", InstallerUrl(config, port).c_str());
      if (config.fwlist != "nomd5") {
        // The first request for a size hashes the whole installer, so it can take longer than
        // later ones with the same size.
        std::string md5 = InstallerMd5(config.size);
        cJSON_AddStringToObject(entry, "fwMD5", (config.rightMd5 ? md5 : WrongMd5(md5)).c_str());
      }
      cJSON_AddStringToObject(entry, "fwReleaseLog", ("Release " + config.version).c_str());
      // The list owns the entry from here on, and Print frees it together with root.
      cJSON_AddItemToArray(list, entry);
    }
  }
  JsonReply r;
  r.body = Print(root);
  return r;
}

// Tells the calls apart by the body's "method" and not by the path. Parameters are checked before
// the reply is built, and an unknown method is refused only at the end.
JsonReply AnswerCloudCall(const Request& request, const Config& config, int port) {
  Checks c;
  cJSON* body = BodyObject(request, &c);
  // Returns early because everything below reads from body.
  if (body == nullptr) return ErrorReply(kMalformedRequest, c.Problem());
  const cJSON* method = cJSON_GetObjectItemCaseSensitive(body, "method");
  const cJSON* params = cJSON_GetObjectItemCaseSensitive(body, "params");
  // Copied out of the tree, since body is deleted before the name is used for the last time.
  std::string name = cJSON_IsString(method) ? method->valuestring : "";
  // The checks below may still run without params: cJSON finds no member in a null object, and
  // this first problem is the one kept.
  if (!cJSON_IsObject(params)) c.Fail("body lacks the params object");
  bool versions = name == "getAppVersions";
  if (versions || name == "getNewestAppVersion") {
    c.Text(params, "appPackageName", nullptr);
    c.Text(params, "platform", nullptr);
    c.Text(params, "locale", nullptr);
    if (versions) c.Number(params, "versionCode");
  }
  cJSON_Delete(body);
  if (!c.Problem().empty()) return ErrorReply(kMalformedRequest, c.Problem());
  std::string size = std::to_string(config.size);
  std::string url = InstallerUrl(config, port);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddNumberToObject(root, "errorCode", 0);
  cJSON* result = cJSON_AddObjectToObject(root, "result");
  if (versions) {
    cJSON* list = cJSON_AddArrayToObject(result, "appVersions");
    // Entries are sent in the configured order with duplicates kept: the default list names code
    // 30 twice, with update types 1 and 2. All share one URL and size, and code 30 gets the name
    // "1.0.30".
    for (const AppVersionEntry& e : config.appVersions) {
      cJSON* entry = cJSON_CreateObject();
      cJSON_AddNumberToObject(entry, "versionCode", e.code);
      cJSON_AddStringToObject(entry, "versionName", ("1.0." + std::to_string(e.code)).c_str());
      cJSON_AddStringToObject(entry, "versionLog", ("Changes of " + std::to_string(e.code)).c_str());
      cJSON_AddStringToObject(entry, "appUrl", url.c_str());
      cJSON_AddStringToObject(entry, "size", size.c_str());
      // Zero is sent as a type; a negative one leaves the field out.
      if (e.updateType >= 0) cJSON_AddNumberToObject(entry, "appUpdateType", e.updateType);
      cJSON_AddItemToArray(list, entry);
    }
  } else if (name == "getNewestAppVersion") {
    cJSON_AddStringToObject(result, "size", size.c_str());
    // Fixed at 99 and independent of config.version, which sets only the texts. A default code
    // such as 41 is therefore older.
    cJSON_AddNumberToObject(result, "versionCode", 99);
    cJSON_AddStringToObject(result, "versionName", config.version.c_str());
    cJSON_AddStringToObject(result, "versionLog", ("Release " + config.version).c_str());
    cJSON_AddStringToObject(result, "appUrl", url.c_str());
    if (config.newestType != "absent") cJSON_AddNumberToObject(result, "appUpdateType", atoi(config.newestType.c_str()));
  } else {
    // Print is not reached on this path, so root has to be freed here.
    cJSON_Delete(root);
    return ErrorReply(kUnknownMethod, "unknown method " + name);
  }
  JsonReply r;
  r.body = Print(root);
  return r;
}

}  // namespace updatecloud
