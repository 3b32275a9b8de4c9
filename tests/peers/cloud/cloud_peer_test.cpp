// The stand-in cloud driven over HTTPS by libcurl, an outside client, so that
// the peer the engine's cloud tests lean on is itself held to the wire shapes
// it promises: sign-in and its refusals, the service addresses of each
// region, the business token and its expiry, the device groups, the log
// upload, the record file and every kind of scripted fault.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>

#include <chrono>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/kit/peers/cloud_peer.h"

namespace {

const char kUser[] = "installer@cloud.test";
// Has to match kUser's account in the fixture that Start() loads by default, or SignIn and the
// tests built on it fail.
const char kPassword[] = "Installer-pass-1";

// The result of one request. When no response arrives, status stays 0 and body and headers stay
// empty, which the close and hold faults count on.
struct Answer {
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
  // Raw lines as curl hands them over, with the status line, the closing blank line and the line
  // ends still in them.
  std::vector<std::string> headers;
  // Finds the first header of that name, ignoring case as HTTP does. The colon is part of the
  // comparison, so "Set" does not match "Set-Cookie". From "Set-Cookie: a=1\r\n" it returns "a=1";
  // a missing header gives an empty string, just like an empty one.
  std::string Header(const std::string& name) const {
    for (const std::string& h : headers)
      if (strncasecmp(h.c_str(), (name + ":").c_str(), name.size() + 1) == 0) {
        std::string v = h.substr(name.size() + 1);
        while (!v.empty() && (v.front() == ' ')) v.erase(0, 1);
        while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
        return v;
      }
    return std::string();
  }
};

// Appends, because curl may deliver one body in several pieces, and passes the length, because the
// data has no terminating zero. Returning anything but the full byte count makes curl abort the
// transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Curl calls this once per complete header line, so each call can become one element of the
// vector.
size_t CollectHeader(char* data, size_t size, size_t n, void* out) {
  static_cast<std::vector<std::string>*>(out)->emplace_back(data, size * n);
  return size * n;
}

// A POST of body to url, the peer checked against the test CA.
Answer Post(const kit::CloudPeer& cloud, const std::string& url, const std::string& body,
            const std::vector<std::string>& headers = {}, long timeoutMs = 10000) {
  Answer a;
  CURL* h = curl_easy_init();
  // CURL_BLOB_COPY makes curl take its own copy of the certificate, so the blob need not last
  // until the transfer.
  curl_blob blob{const_cast<char*>(cloud.CaPem().data()), cloud.CaPem().size(), CURL_BLOB_COPY};
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate match the host in the URL; VERIFYPEER alone checks
  // only the chain to the CA.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Setting this turns the request into a POST. Curl keeps the pointer without copying, so body
  // must live until the transfer ends, and it measures the text with strlen, so a zero byte would
  // cut it short.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Keeps curl from using signals for its timeouts, which could disturb the rest of the test
  // program.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  // The void pointer must be of the type Collect casts it to, a std::string; the header pointer
  // below pairs with CollectHeader in the same way.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &a.headers);
  // Replaces the form content type that curl would otherwise send with a POST. Curl does not copy
  // the list, so it is freed only after the transfer.
  curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
  for (const std::string& extra : headers) list = curl_slist_append(list, extra.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  a.result = curl_easy_perform(h);
  // Gives 0 if the server sent no response, which is how a dropped connection differs from an HTTP
  // error such as 503.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(h);
  return a;
}

// A value of a JSON text by dotted path, as BodyValue reads it.
std::string Value(const std::string& json, const std::string& dotted) {
  // Borrows the record's own JSON reader by putting the text in the body of an otherwise empty
  // request. Answers and recorded requests are thus read by the same rules; "result.token" looks
  // in result for token.
  kit::CloudRequest r;
  r.body = json;
  return r.BodyValue(dotted);
}

// Params goes in as it stands and must already be JSON: "logout" and "{}" give
// {"method":"logout","params":{}}.
std::string Classic(const std::string& method, const std::string& params) {
  return "{\"method\":\"" + method + "\",\"params\":" + params + "}";
}

// Wraps the credentials in quotes without escaping them, so a quote or backslash in either would
// break the JSON.
std::string LoginBody(const std::string& user, const std::string& password) {
  return Classic("login", "{\"cloudUserName\":\"" + user + "\",\"cloudPassword\":\"" + password + "\"}");
}

// GoogleTest builds a new object of this class for each test, so sessions, records and fault rules
// never carry over from one test to the next.
class CloudPeerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a cloud
  // that did not start.
  void SetUp() override { ASSERT_TRUE(cloud_.Start()) << cloud_.Error(); }

  // A session token of the classic sign-in.
  std::string SignIn(const std::string& listener = "main") {
    Answer a = Post(cloud_, cloud_.Url(listener) + "/", LoginBody(kUser, kPassword));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(a.result, CURLE_OK);
    EXPECT_EQ(Value(a.body, "error_code"), "0");
    return Value(a.body, "result.token");
  }
  // Trades a session token for a business token. It posts to the main host and adds an entry to
  // the request record.
  std::string BizToken(const std::string& token) {
    Answer a = Post(cloud_, cloud_.Url() + "/biz/basicService/v1/getBizToken?token=" + token,
                    "{\"bizServiceId\":\"ipc.appService\"}");
    EXPECT_EQ(Value(a.body, "error_code"), "0");
    return Value(a.body, "result.bizToken");
  }

  kit::CloudPeer cloud_;
};

TEST_F(CloudPeerTest, VmsSignInSetsTheSessionCookieAndCsrfToken) {
  Answer a = Post(cloud_, cloud_.Url() + "/api/v1/app/vms/login",
                  std::string("{\"username\":\"") + kUser + "\",\"password\":\"" + kPassword +
                      "\",\"idmLoginType\":\"KORVATID\"}");
  ASSERT_EQ(a.result, CURLE_OK);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(Value(a.body, "errorCode"), "0");
  const std::string cookie = a.Header("Set-Cookie");
  const std::string token = Value(a.body, "token");
  // The later checks paste this token into their expected texts, so the test stops here if it has
  // the wrong length.
  ASSERT_EQ(token.size(), 32u);
  // Passes only if the cookie text starts with this session; attributes may follow the semicolon.
  EXPECT_EQ(cookie.rfind("VMS_SID=" + token + ";", 0), 0u) << "the cookie names the session first";
  EXPECT_EQ(Value(a.body, "result.csrfToken").size(), 32u);
  EXPECT_EQ(Value(a.body, "result.type"), "VMS");
  EXPECT_EQ(Value(a.body, "result.regionUrl"), "") << "the account lives in the host's region";

  // The cookie the engine hands on as its token opens the other APIs.
  Answer groups = Post(cloud_, cloud_.Url() + "/app?token=VMS_SID=" + token, Classic("getDeviceGroupList", "{}"));
  EXPECT_EQ(Value(groups.body, "error_code"), "0");
  // Here the session travels in the Cookie header, not in the query as in the call before.
  Answer out = Post(cloud_, cloud_.Url() + "/api/v1/app/vms/logout", "{}", {"Cookie: VMS_SID=" + token});
  EXPECT_EQ(Value(out.body, "errorCode"), "0");

  std::vector<kit::CloudRequest> seen = cloud_.Requests();
  // Three posts so far: login, group list, logout. The indexes below follow that order.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].api, "vms");
  EXPECT_EQ(seen[0].comm, "login");
  EXPECT_EQ(seen[0].path, "/api/v1/app/vms/login");
  EXPECT_EQ(seen[0].BodyValue("username"), kUser);
  EXPECT_TRUE(seen[0].BodyValue("password") == kPassword);  // compared, never printed
  EXPECT_EQ(seen[0].listener, "main");
  EXPECT_EQ(seen[0].scheme, "https");
  EXPECT_EQ(seen[0].port, cloud_.Port());
  EXPECT_EQ(seen[0].status, 200);
  EXPECT_EQ(seen[1].api, "dm");
  // Compared inside EXPECT_TRUE so that a mismatch does not print the token.
  EXPECT_TRUE(seen[1].Query("token") == "VMS_SID=" + token);
  EXPECT_EQ(seen[2].comm, "logout");
  EXPECT_TRUE(seen[2].Header("cookie") == "VMS_SID=" + token);
}

TEST_F(CloudPeerTest, ClassicSignInAnswersEachAccountAsItsFixtureSays) {
  struct Case {
    const char* user;
    const char* password;
    const char* code;
    const char* lockTime;
  };
  const Case cases[] = {
      {kUser, kPassword, "0", ""},
      {kUser, "Wrong-pass-9", "-20601", ""},
      {"nobody@cloud.test", kPassword, "-20600", ""},
      {"locked@cloud.test", "Locked-pass-4", "-2500", "600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    Answer a = Post(cloud_, cloud_.Url() + "/", LoginBody(c.user, c.password));
    ASSERT_EQ(a.result, CURLE_OK);
    // Holds for refused sign-ins as well, which differ only in their JSON.
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(Value(a.body, "error_code"), c.code);
    EXPECT_EQ(Value(a.body, "data.time"), c.lockTime);
    // A token is expected only with code "0". The std::string makes this a comparison of text, not
    // of pointers.
    EXPECT_EQ(Value(a.body, "result.token").size(), std::string(c.code) == "0" ? 32u : 0u);
  }
  std::vector<kit::CloudRequest> seen = cloud_.Requests();
  ASSERT_EQ(seen.size(), 4u);
  // Rows and records share their order, so index 1 is the wrong password and index 3 the locked
  // account.
  EXPECT_EQ(seen[1].code, -20601);
  EXPECT_EQ(seen[3].code, -2500);
}

TEST_F(CloudPeerTest, AnAccountOfAnotherRegionIsSentToItsRegionalHost) {
  Answer a = Post(cloud_, cloud_.Url() + "/", LoginBody("europe@cloud.test", "Europe-pass-3"));
  // The main host answers with the address of the euw1 listener, ports included, as Url builds it.
  EXPECT_EQ(Value(a.body, "result.regionUrl"), cloud_.Url("euw1"));
  Answer home = Post(cloud_, cloud_.Url("euw1") + "/", LoginBody("europe@cloud.test", "Europe-pass-3"));
  EXPECT_EQ(Value(home.body, "error_code"), "0");
  // At the home region there is nowhere further to go, so the field is empty.
  EXPECT_EQ(Value(home.body, "result.regionUrl"), "");
}

TEST_F(CloudPeerTest, EachRegionalHostAnswersItsOwnServiceAddresses) {
  struct Case {
    const char* listener;
    const char* stun;
  };
  const Case cases[] = {{"main", "stun-ap.cloud.test"},
                        {"aps1", "stun-ap.cloud.test"},
                        {"use1", "stun-us.cloud.test"},
                        {"euw1", "stun-eu.cloud.test"}};
  // Signed in once at the main host; the regional listeners must accept the same token.
  const std::string token = SignIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listener);
    Answer a = Post(cloud_, cloud_.Url(c.listener) + "/ipcservice/?token=" + token,
                    Classic("requestUrl", "{\"type\":\"all\"}"));
    EXPECT_EQ(Value(a.body, "error_code"), "0");
    EXPECT_EQ(Value(a.body, "result.stun"), c.stun);
    EXPECT_EQ(Value(a.body, "result.relays"), "https://relay-ap.cloud.test:443");
    // Each listener gives its own URL as the device manager, so a client that asked a region stays
    // with it.
    EXPECT_EQ(Value(a.body, "result.deviceManager"), cloud_.Url(c.listener));
  }
  Answer one = Post(cloud_, cloud_.Url() + "/ipcservice/?token=" + token, Classic("requestUrl", "{\"type\":\"stun\"}"));
  EXPECT_EQ(Value(one.body, "result.url"), "stun-ap.cloud.test");
  // The listener called http takes the same token without TLS, and the record's scheme shows it.
  Answer plain = Post(cloud_, cloud_.Url("http") + "/ipcservice/?token=" + token,
                      Classic("requestUrl", "{\"type\":\"all\"}"));
  EXPECT_EQ(Value(plain.body, "result.stun"), "stun-ap.cloud.test");
  EXPECT_EQ(cloud_.Requests().back().scheme, "http");
}

TEST_F(CloudPeerTest, ABizTokenOpensTheServiceUntilItsScriptedExpiry) {
  const std::string token = SignIn();
  const std::string biz = BizToken(token);
  ASSERT_EQ(biz.size(), 32u);
  // The service call carries only the business token; the session token is not sent.
  const std::string config = cloud_.Url() + "/biz/appConfig/v1/getConfig?bizToken=" + biz;
  const std::string body = "{\"ospf\":\"pc\",\"versionCode\":1,\"configNames\":[\"showMallConfig\"]}";
  Answer a = Post(cloud_, config, body);
  EXPECT_EQ(Value(a.body, "error_code"), "0");
  EXPECT_EQ(Value(a.body, "result.configValues.showMallConfig"), "true");

  // Runs the same expiry with two codes, to show that the scripted code reaches the client
  // whichever it is.
  for (const char* code : {"-81700", "-82400"}) {
    SCOPED_TRACE(code);
    // The code is spliced in as a number, giving for instance "code":-81700 at the end of the
    // rule. Calls are counted afresh from each SetFaults, so nth 1 hits again in the second round.
    ASSERT_TRUE(cloud_.SetFaults(std::string("{\"rules\":[{\"comm\":\"getConfig\",\"nth\":1,\"fault\":\"biz_expired\","
                                             "\"code\":") + code + "}]}"));
    // Fetched after the rule is set without using it up, because the rule counts only getConfig
    // calls.
    const std::string fresh = BizToken(token);
    const std::string url = cloud_.Url() + "/biz/appConfig/v1/getConfig?bizToken=" + fresh;
    // The first getConfig under the rule: it gets the scripted code, and the token is revoked with
    // it.
    EXPECT_EQ(Value(Post(cloud_, url, body).body, "error_code"), code);
    // The revoked token stays refused; a new one works again.
    EXPECT_EQ(Value(Post(cloud_, url, body).body, "error_code"), "-81700");
    // The third getConfig is past the rule's one hit, so a newly issued token is enough to get
    // through.
    const std::string renewed = cloud_.Url() + "/biz/appConfig/v1/getConfig?bizToken=" + BizToken(token);
    EXPECT_EQ(Value(Post(cloud_, renewed, body).body, "error_code"), "0");
  }
  // A token that was never issued gets the same code as a revoked one.
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/biz/appConfig/v1/getConfig?bizToken=unknown", body).body, "error_code"),
            "-81700");
}

TEST_F(CloudPeerTest, TheGroupListAndItsDevicesPageByPage) {
  const std::string dm = cloud_.Url() + "/app?token=" + SignIn();
  Answer list = Post(cloud_, dm, Classic("getDeviceGroupList", "{}"));
  EXPECT_EQ(Value(list.body, "error_code"), "0");
  cJSON* root = cJSON_Parse(list.body.c_str());
  // The cJSON getters pass a null through, so an answer that is not JSON ends as size 0 in the
  // check below and not as a crash.
  const cJSON* groups = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "result"), "deviceGroupList");
  ASSERT_EQ(cJSON_GetArraySize(groups), 2);
  EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(groups, 0), "deviceGroupId")->valuestring, "-1");
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(groups, 1), "deviceNumber")->valueint, 2);
  // groups points into this tree, so it may be freed only after the last look at it.
  cJSON_Delete(root);

  // An empty seqId starts from the beginning, and a limit of 1 forces a second page.
  const std::string first = "{\"deviceGroupId\":\"g-shop\",\"seqId\":\"\",\"limit\":1}";
  Answer page1 = Post(cloud_, dm, Classic("getDeviceListInDeviceGroupByPage", first));
  const std::string last = Value(page1.body, "result.lastSeqId");
  // The cursor is the id of the last device on the page and goes into the next request as its
  // seqId.
  EXPECT_EQ(last, "8000000000000000000000000000000000000002");
  // Goes on from that cursor through a different method, so both listings must page in the same
  // order.
  Answer page2 = Post(cloud_, dm, Classic("getDeviceAlarmConfigByPage",
                                          "{\"deviceGroupId\":\"g-shop\",\"modeId\":0,\"seqId\":\"" + last +
                                              "\",\"limit\":1}"));
  EXPECT_EQ(Value(page2.body, "result.lastSeqId"), "") << "the last page";
  // A plain text search, so it depends on the space the cloud writes after a colon.
  EXPECT_NE(page2.body.find("\"videoBlockSwitch\": \"1\""), std::string::npos) << page2.body;

  Answer added = Post(cloud_, dm, Classic("addDeviceGroup", "{\"deviceGroupName\":\"Yard\"}"));
  const std::string id = Value(added.body, "result.deviceGroupId");
  // The cloud picks the id, and the move and listing below cannot work without it.
  ASSERT_FALSE(id.empty());
  // Moves a device out of the group "-1", the one listed first above, into the new group; the
  // listing that follows must then show it there.
  Answer moved = Post(cloud_, dm, Classic("moveDeviceBetweenDeviceGroup",
                                          "{\"srcDeviceGroupId\":\"-1\",\"destDeviceGroupId\":\"" + id +
                                              "\",\"deviceList\":[{\"deviceId\":"
                                              "\"8000000000000000000000000000000000000001\",\"channelBitmap\":\"1\"}]}"));
  EXPECT_EQ(Value(moved.body, "error_code"), "0");
  Answer yard = Post(cloud_, dm, Classic("getDeviceListInDeviceGroupByPage",
                                         "{\"deviceGroupId\":\"" + id + "\",\"seqId\":\"\",\"limit\":10}"));
  EXPECT_NE(yard.body.find("8000000000000000000000000000000000000001"), std::string::npos);
  // Deleting a group that does not exist is refused, not quietly accepted.
  EXPECT_EQ(Value(Post(cloud_, dm, Classic("deleteDeviceGroup", "{\"deviceGroupId\":\"nope\"}")).body, "error_code"),
            "-40401");
}

TEST_F(CloudPeerTest, ALogUploadIsKeptWithItsAppToken) {
  const std::string token = SignIn();
  const std::string upload = "{\"version\":\"1.2\",\"clientType\":\"app\",\"data\":{\"clientInfo\":{\"appID\":\"pc\"}}}";
  // The log calls take the session from an X-Token header with a token type after the semicolon.
  // Their result is in errCode, a third spelling beside error_code and errorCode.
  Answer a = Post(cloud_, cloud_.Url() + "/stat", upload, {"X-Token: " + token + ";tokenType=appToken"});
  EXPECT_EQ(Value(a.body, "errCode"), "0");
  Answer sw = Post(cloud_, cloud_.Url() + "/querySwitch", "{}", {"X-Token: " + token + ";tokenType=appToken"});
  EXPECT_NE(sw.body.find("\"type\": \"relay\", \"status\": \"enable\""), std::string::npos) << sw.body;
  // Answered without any token, unlike the upload to /stat below.
  Answer media = Post(cloud_, cloud_.Url() + "/queryMobileInfo", "{\"data\":{}}");
  EXPECT_EQ(Value(media.body, "mobileInfo.audioOutGain"), "200");
  Answer stranger = Post(cloud_, cloud_.Url() + "/stat", upload);
  // The same code that a signed-out session gets.
  EXPECT_EQ(Value(stranger.body, "errCode"), "-20651");

  std::vector<kit::CloudRequest> seen = cloud_.Requests();
  // The sign-in, the upload, the switch query, the media query and the refused upload: refused
  // requests are recorded too.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1].api, "log");
  // This name does not appear in the path, which is /stat.
  EXPECT_EQ(seen[1].comm, "activity_event");
  EXPECT_EQ(seen[1].BodyValue("data.clientInfo.appID"), "pc");
  EXPECT_TRUE(seen[1].Header("X-Token") == token + ";tokenType=appToken");
}

TEST_F(CloudPeerTest, ASignedOutOrExpiredSessionIsRefused) {
  const std::string token = SignIn();
  const std::string info = cloud_.Url() + "/?token=" + token;
  EXPECT_EQ(Value(Post(cloud_, info, Classic("getAccountInfo", "{}")).body, "result.cloudUserName"), kUser);
  // The body names another user, yet the session of the URL's token is the one that ends.
  EXPECT_EQ(Value(Post(cloud_, info, Classic("logout", "{\"cloudUserName\":\"x\"}")).body, "error_code"), "0");
  EXPECT_EQ(Value(Post(cloud_, info, Classic("getAccountInfo", "{}")).body, "error_code"), "-20651");

  // The first token is dead by now, so the expiry case needs a new sign-in.
  const std::string again = cloud_.Url() + "/?token=" + SignIn();
  // The rule is spent after one call, so the second refusal shows that the fault really ended the
  // session.
  ASSERT_TRUE(cloud_.SetFaults("{\"rules\":[{\"comm\":\"getAccountInfo\",\"fault\":\"session_expired\",\"times\":1}]}"));
  EXPECT_EQ(Value(Post(cloud_, again, Classic("getAccountInfo", "{}")).body, "error_code"), "-20651");
  EXPECT_EQ(Value(Post(cloud_, again, Classic("getAccountInfo", "{}")).body, "error_code"), "-20651")
      << "the session stays ended";
}

// Each fault kind on a sign-in: what the client gets and what the record says.
TEST_F(CloudPeerTest, EachScriptedFaultActsOnTheRequestsItNames) {
  struct Case {
    // Must begin with the fault member, because the check at the end of the loop cuts the kind out
    // at a fixed offset.
    const char* rule;
    CURLcode result;
    long status;
    const char* code;
  };
  // The last two rows never get a response: close ends the connection with no bytes sent, which
  // curl reports as GOT_NOTHING, and hold lasts until the client's own timeout.
  const Case cases[] = {
      {"\"fault\":\"wrong_password\"", CURLE_OK, 200, "-20601"},
      {"\"fault\":\"locked\"", CURLE_OK, 200, "-2500"},
      {"\"fault\":\"error\",\"code\":-20002", CURLE_OK, 200, "-20002"},
      {"\"fault\":\"status\",\"status\":503", CURLE_OK, 503, ""},
      {"\"fault\":\"delay\",\"ms\":300", CURLE_OK, 200, "0"},
      {"\"fault\":\"close\"", CURLE_GOT_NOTHING, 0, ""},
      {"\"fault\":\"hold\",\"ms\":0", CURLE_OPERATION_TIMEDOUT, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Sets one rule for the row, such as {"path":"/","comm":"login","fault":"locked"}. It takes
    // the place of the row before, or the delay row could not expect code 0.
    ASSERT_TRUE(cloud_.SetFaults(std::string("{\"rules\":[{\"path\":\"/\",\"comm\":\"login\",") + c.rule + "}]}"));
    // The index that the coming request will have in the record.
    const size_t before = cloud_.Requests().size();
    const auto start = std::chrono::steady_clock::now();
    // The hold row can end only by timing out, so it gets 500 ms; the others keep 10 seconds, well
    // above the 300 ms delay.
    Answer a = Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, kPassword), {},
                    std::string(c.rule).find("hold") != std::string::npos ? 500 : 10000);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(Value(a.body, "error_code"), c.code);
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    if (std::string(c.rule).find("delay") != std::string::npos) EXPECT_GE(tookMs, 300);
    // After a close or a timeout the client may be back before the cloud has recorded the request,
    // so wait before indexing.
    ASSERT_TRUE(cloud_.WaitForRequests(before + 1));
    const kit::CloudRequest r = cloud_.Requests()[before];
    const std::string rule = c.rule;
    // The text "fault":" is 9 characters long, so the kind starts at 9 and runs to the next quote.
    // For locked that quote is at 15, which gives 6 characters.
    EXPECT_EQ(r.fault, rule.substr(9, rule.find('"', 9) - 9));
  }
  // Outside the rule's path nothing acts; the nth rule acts once, on the second.
  ASSERT_TRUE(cloud_.SetFaults("{\"rules\":[{\"comm\":\"login\",\"nth\":2,\"fault\":\"wrong_password\"}]}"));
  // The first of three sign-ins with the right password. Only the second may be refused, so the
  // codes run 0, -20601, 0.
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, kPassword)).body, "error_code"), "0");
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, kPassword)).body, "error_code"), "-20601");
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, kPassword)).body, "error_code"), "0");
  ASSERT_TRUE(cloud_.ClearFaults());
  // With the rules gone, the refusal comes from the password itself, so clearing the faults leaves
  // the normal checks in force.
  EXPECT_EQ(Value(Post(cloud_, cloud_.Url() + "/", LoginBody(kUser, "Wrong-pass-9")).body, "error_code"), "-20601");
}

TEST_F(CloudPeerTest, NoPasswordOrTokenReachesTheProgramsOutput) {
  const std::string token = SignIn();
  // An unknown method with the token in its URL, then a body that is not JSON: two requests
  // outside the normal course that might make a server print what it was sent.
  Post(cloud_, cloud_.Url() + "/?token=" + token, Classic("nosuchcall", "{}"));
  Post(cloud_, cloud_.Url() + "/", "not json");
  // Stopped before reading, so that the program can add nothing more to its error output.
  cloud_.Stop();
  std::string err;
  // The directory and its stderr.txt must still be there after Stop().
  FILE* f = fopen((cloud_.Dir() + "/stderr.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) err.append(buf, n);
  fclose(f);
  EXPECT_EQ(err.find(kPassword), std::string::npos);
  EXPECT_EQ(err.find(token), std::string::npos);
  // Stricter than the two searches above, which remain useful because they tell which secret was
  // printed. None of the three prints the text itself.
  EXPECT_TRUE(err.empty()) << "the program writes nothing while it serves";
}

// Uses no fixture, because the fixture's SetUp demands a successful start and this test needs a
// failed one.
TEST(CloudPeerStartTest, AMissingPythonFailsClearly) {
  const char* old = getenv("PATH");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  // The directory does not exist, so looking up python3 through PATH finds nothing.
  setenv("PATH", "/nonexistent-orvex-path", 1);
  kit::CloudPeer cloud;
  const bool started = cloud.Start();
  // Put back before the checks, since the environment belongs to the whole process and later tests
  // need PATH to start their clouds.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(started);
  // The message has to name the missing program, so that whoever runs the tests knows what to
  // install.
  EXPECT_NE(cloud.Error().find("python3"), std::string::npos) << cloud.Error();
}

}  // namespace
