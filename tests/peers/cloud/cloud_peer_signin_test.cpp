// The stand-in cloud's sign-in side driven by libcurl, an outside client, so
// that the peer the engine's cloud tests lean on keeps the wire shapes it
// promises: the VMS and classic sign-ins and their refusals, the regional
// hosts, the service addresses of each region, the session's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/peers/cloud/cloud_curl.h"

namespace {

using namespace cloudtest;

class CloudPeerSignInTest : public CloudPeerFixture {};

TEST_F(CloudPeerSignInTest, VmsSignInSetsTheSessionCookieAndCsrfToken) {
  Answer a = Post(cloud_, cloud_.Url() + "/api/v1/app/vms/login",
                  std::string("{\"username\":\"") + kUser + "\",\"password\":\"" + kPassword +
                      "\",\"idmLoginType\":\"KORVATID\"}");
  ASSERT_EQ(a.result, CURLE_OK);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(Value(a.body, "errorCode"), "0");
  const std::string cookie = a.Header("Set-Cookie");
  const std::string token = Value(a.body, "token");
  // Fatal on purpose: the token is pasted into the cookie, the query and the record checks below,
  // which would prove little with an empty one.
  ASSERT_EQ(token.size(), 32u);
  // rfind with position 0 can match only at the start, so this is a starts-with test. The
  // semicolon pins the end of the token and leaves room for cookie attributes after it.
  EXPECT_EQ(cookie.rfind("VMS_SID=" + token + ";", 0), 0u) << "the cookie names the session first";
  EXPECT_EQ(Value(a.body, "result.csrfToken").size(), 32u);
  EXPECT_EQ(Value(a.body, "result.type"), "VMS");
  EXPECT_EQ(Value(a.body, "result.regionUrl"), "") << "the account lives in the host's region";

  // The cookie the engine hands on as its token opens the other APIs.
  Answer groups = Post(cloud_, cloud_.Url() + "/app?token=VMS_SID=" + token, Classic("getDeviceGroupList", "{}"));
  EXPECT_EQ(Value(groups.body, "error_code"), "0");
  // The logout names its session in the Cookie header, where the group call above carried the same
  // VMS_SID pair as its query token.
  Answer out = Post(cloud_, cloud_.Url() + "/api/v1/app/vms/logout", "{}", {"Cookie: VMS_SID=" + token});
  EXPECT_EQ(Value(out.body, "errorCode"), "0");

  std::vector<kit::CloudRequest> seen = cloud_.Requests();
  // Must hold before seen[0] to seen[2] are indexed.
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
  // The token's value has an equals sign of its own, so the query has to be split at the first one
  // only. EXPECT_TRUE keeps the token out of a failure message.
  EXPECT_TRUE(seen[1].Query("token") == "VMS_SID=" + token);
  EXPECT_EQ(seen[2].comm, "logout");
  EXPECT_TRUE(seen[2].Header("cookie") == "VMS_SID=" + token);
}

// The app protocol posts its login to "/" (or to the VMS path itself, the
// comm name left out) and its REST calls to the method URL after its own
// "/": all reach the VMS API.
TEST_F(CloudPeerSignInTest, TheVmsApiAnswersTheAppProtocolsPathsToo) {
  // None of the three paths says login, so the body has to tell it. The classic sign-in also posts
  // to "/", but wraps its fields in method and params.
  const std::string login = std::string("{\"username\":\"") + kUser + "\",\"password\":\"" + kPassword +
                            "\",\"idmLoginType\":\"KORVATID\"}";
  const char* const paths[] = {"/", "/api/v1/app/vms", "/api/v1/app/vms/"};
  // Declared outside the loop because the list call below uses the token of the last sign-in.
  std::string token;
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    Answer a = Post(cloud_, cloud_.Url() + path, login);
    EXPECT_EQ(Value(a.body, "errorCode"), "0");
    token = Value(a.body, "result.token");
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(a.Header("Set-Cookie").rfind("VMS_SID=" + token + ";", 0), 0u);
    EXPECT_EQ(cloud_.Requests().back().comm, "login");
    EXPECT_EQ(cloud_.Requests().back().api, "vms");
  }
  // Url() plus this text gives a double slash, yet the record below is expected to hold the path
  // with one. The token goes in bare here, without the VMS_SID prefix.
  Answer list = Post(cloud_, cloud_.Url() + "//api/v1/app/vms?token=" + token, "{}");
  EXPECT_EQ(Value(list.body, "errorCode"), "0");
  const kit::CloudRequest r = cloud_.Requests().back();
  EXPECT_EQ(r.api, "vms");
  // The same path with a login body was recorded as login; with an empty object the name comes out
  // as vms.
  EXPECT_EQ(r.comm, "vms");
  EXPECT_EQ(r.path, "/api/v1/app/vms");
}

TEST_F(CloudPeerSignInTest, ClassicSignInAnswersEachAccountAsItsFixtureSays) {
  struct Case {
    const char* user;
    const char* password;
    const char* code;
    // Empty where no data.time is expected; only the locked account reports one.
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
    // A refusal is told by error_code alone; the HTTP status stays 200 for all four rows.
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(Value(a.body, "error_code"), c.code);
    EXPECT_EQ(Value(a.body, "data.time"), c.lockTime);
    // Code "0" asks for a token of 32 characters, "-20601" for none. The std::string is needed
    // because == on two char pointers would compare addresses.
    EXPECT_EQ(Value(a.body, "result.token").size(), std::string(c.code) == "0" ? 32u : 0u);
  }
  std::vector<kit::CloudRequest> seen = cloud_.Requests();
  ASSERT_EQ(seen.size(), 4u);
  // The record keeps the code as a number, and seen[1] is the second row, the wrong password.
  EXPECT_EQ(seen[1].code, -20601);
  EXPECT_EQ(seen[3].code, -2500);
}

TEST_F(CloudPeerSignInTest, AnAccountOfAnotherRegionIsSentToItsRegionalHost) {
  Answer a = Post(cloud_, cloud_.Url() + "/", LoginBody("europe@cloud.test", "Europe-pass-3"));
  // The main host names the account's home, which the client must then sign in to itself.
  EXPECT_EQ(Value(a.body, "result.regionUrl"), cloud_.Url("euw1"));
  Answer home = Post(cloud_, cloud_.Url("euw1") + "/", LoginBody("europe@cloud.test", "Europe-pass-3"));
  EXPECT_EQ(Value(home.body, "error_code"), "0");
  // An empty regionUrl means the account is already at home, so a client following redirects stops
  // here.
  EXPECT_EQ(Value(home.body, "result.regionUrl"), "");
}

// A regional host on an address of its own: the redirect names it and its
// certificate holds it.
TEST(CloudPeerRegionTest, ARegionalHostMayListenOnAnotherLoopbackAddress) {
  cJSON* fixture = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  ASSERT_NE(fixture, nullptr);
  const cJSON* spec = nullptr;
  cJSON_ArrayForEach(spec, cJSON_GetObjectItemCaseSensitive(fixture, "listeners")) {
    // Relies on each listener having a string name, since a missing one would be a null
    // dereference. Adding a member inside spec leaves the links between array items alone, so the
    // loop can go on.
    if (std::string(cJSON_GetObjectItemCaseSensitive(spec, "name")->valuestring) == "euw1")
      cJSON_AddStringToObject(const_cast<cJSON*>(spec), "host", "127.0.0.2");
  }
  char* text = cJSON_PrintUnformatted(fixture);
  kit::CloudPeer cloud;
  // The result is kept and asserted only after both frees, because a failing ASSERT returns from
  // the test at once.
  const bool started = cloud.Start(text);
  cJSON_free(text);
  cJSON_Delete(fixture);
  ASSERT_TRUE(started) << cloud.Error();
  EXPECT_EQ(cloud.Url("euw1"), "https://127.0.0.2:" + std::to_string(cloud.Port("euw1")));
  Answer a = Post(cloud, cloud.Url() + "/", LoginBody("europe@cloud.test", "Europe-pass-3"));
  EXPECT_EQ(Value(a.body, "result.regionUrl"), cloud.Url("euw1"));
  Answer home = Post(cloud, cloud.Url("euw1") + "/", LoginBody("europe@cloud.test", "Europe-pass-3"));
  EXPECT_EQ(home.result, CURLE_OK);
  EXPECT_EQ(Value(home.body, "error_code"), "0");
  EXPECT_EQ(cloud.Requests().back().host, "127.0.0.2:" + std::to_string(cloud.Port("euw1")));

  // A regional name the test resolves itself is one the certificate holds.
  const std::string port = std::to_string(cloud.Port("euw1"));
  // The last argument maps name and port to an address, so no DNS is asked while the URL still
  // carries the name that the certificate is checked against.
  Answer named = Post(cloud, "https://euw1.cloud.test:" + port + "/", LoginBody("europe@cloud.test", "Europe-pass-3"),
                      {}, 10000, {"euw1.cloud.test:" + port + ":127.0.0.2"});
  EXPECT_EQ(named.result, CURLE_OK);
  // The record shows the host the client asked for, not the address it connected to.
  EXPECT_EQ(cloud.Requests().back().host, "euw1.cloud.test:" + port);
}

TEST_F(CloudPeerSignInTest, EachRegionalHostAnswersItsOwnServiceAddresses) {
  struct Case {
    const char* listener;
    const char* stun;
  };
  const Case cases[] = {{"main", "stun-ap.cloud.test"},
                        {"aps1", "stun-ap.cloud.test"},
                        {"use1", "stun-us.cloud.test"},
                        {"euw1", "stun-eu.cloud.test"}};
  // One token serves all the listeners below, so the sessions must be shared between them.
  const std::string token = SignIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listener);
    Answer a = Post(cloud_, cloud_.Url(c.listener) + "/ipcservice/?token=" + token,
                    Classic("requestUrl", "{\"type\":\"all\"}"));
    EXPECT_EQ(Value(a.body, "error_code"), "0");
    EXPECT_EQ(Value(a.body, "result.stun"), c.stun);
    // The relay is the same for every region; the STUN host and the device manager are what vary
    // by listener.
    EXPECT_EQ(Value(a.body, "result.relays"), "https://relay-ap.cloud.test:443");
    EXPECT_EQ(Value(a.body, "result.deviceManager"), cloud_.Url(c.listener));
  }
  // Asking for a single type gives its address in result.url instead of a field named after the
  // type.
  Answer one = Post(cloud_, cloud_.Url() + "/ipcservice/?token=" + token, Classic("requestUrl", "{\"type\":\"stun\"}"));
  EXPECT_EQ(Value(one.body, "result.url"), "stun-ap.cloud.test");
  Answer plain = Post(cloud_, cloud_.Url("http") + "/ipcservice/?token=" + token,
                      Classic("requestUrl", "{\"type\":\"all\"}"));
  EXPECT_EQ(Value(plain.body, "result.stun"), "stun-ap.cloud.test");
  EXPECT_EQ(cloud_.Requests().back().scheme, "http");
}

TEST_F(CloudPeerSignInTest, ASignedOutOrExpiredSessionIsRefused) {
  const std::string token = SignIn();
  const std::string info = cloud_.Url() + "/?token=" + token;
  // Shows that the token works first, so the refusal after the logout can be put down to the
  // logout.
  EXPECT_EQ(Value(Post(cloud_, info, Classic("getAccountInfo", "{}")).body, "result.cloudUserName"), kUser);
  // The name in the body is not the signed-in user, so the token in the URL is what picks the
  // session to end.
  EXPECT_EQ(Value(Post(cloud_, info, Classic("logout", "{\"cloudUserName\":\"x\"}")).body, "error_code"), "0");
  EXPECT_EQ(Value(Post(cloud_, info, Classic("getAccountInfo", "{}")).body, "error_code"), "-20651");

  const std::string again = cloud_.Url() + "/?token=" + SignIn();
  // With times at 1 the rule acts on one call only. The second refusal below must therefore come
  // from the session having ended.
  ASSERT_TRUE(cloud_.SetFaults("{\"rules\":[{\"comm\":\"getAccountInfo\",\"fault\":\"session_expired\",\"times\":1}]}"));
  EXPECT_EQ(Value(Post(cloud_, again, Classic("getAccountInfo", "{}")).body, "error_code"), "-20651");
  EXPECT_EQ(Value(Post(cloud_, again, Classic("getAccountInfo", "{}")).body, "error_code"), "-20651")
      << "the session stays ended";
}

}  // namespace
