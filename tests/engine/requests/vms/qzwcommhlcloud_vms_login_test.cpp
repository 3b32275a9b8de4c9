// orvex-test-label: tsan
// The VMS login, launch and organisation requests on the VMS REST
// transport against a scripted HTTPS responder: one table of builders (the
// request as it reached the server: verb, path, body) and one of readers
// (a reply and what is read back), with the edge rows: ids that would
// change the path, a path that does not fit, missing and null keys, texts
// over their fields, session ids that cannot go into a header.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_records.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/engine/requests/vms/vms_request_kit.h"

namespace {

using reqtest::Json;

using VmsLoginRequests = vmsreq::VmsCannedTest;

// Letters, digits, the hyphen and the underscore appear in the expected paths exactly as written
// here, while the dots, slash, question mark and hash of "../a?b#c" come out percent-encoded.
const char kOrg[] = "org-7_A";

// A row's builder is run, Result must give 0 for it, and the newest request recorded by the
// responder is then compared with the row.
TEST_F(VmsLoginRequests, EachBuilderSendsItsVerbPathAndBody) {
  char prefix[288];
  // An ASSERT, since one row below passes this buffer to GetUserVmsList. The array has no initial
  // value, so going on after a failed format would hand unset bytes to the builder.
  ASSERT_EQ(0, QZWCOMMHLCLOUD::FormatVmsForwardPrefix(prefix, sizeof(prefix), "vms-1"));
  struct Case {
    // The call is stored, not made, while the table is set up. It runs when the loop reaches its
    // row, so a request is queued just before it is checked. The lambdas capture by reference and
    // rely on prefix and the fixture members outliving the loop.
    std::function<int()> build;
    const char* verb;
    // The site id 9007199254740993 is 2^53 + 1, which a double cannot hold. If the builder passed
    // it through a double, the path would end in 992 and the row would fail.
    std::string path;
    // Compared as text, so key order and spacing count as well as values. The two login rows show
    // that 0 gives "KORVATID" and 1 gives "IDM", and that a null password leaves its key out
    // instead of sending null or an empty string.
    std::string body;
  } cases[] = {
      {[&] { return vms_->Login("ann", "Secret-pass1", 0, &q_.q); }, "POST", "/api/v1/app/vms/login",
       R"({"username":"ann","password":"Secret-pass1","idmLoginType":"KORVATID"})"},
      {[&] { return vms_->Login("ann", nullptr, 1, &q_.q); }, "POST", "/api/v1/app/vms/login",
       R"({"username":"ann","idmLoginType":"IDM"})"},
      {[&] { return vms_->Tempkeylogin(kOrg, &q_.q); }, "POST", "/api/v1/app/vms/org-7_A/tempkeylogin", "{}"},
      {[&] { return vms_->StartLaunch("vms-1", &q_.q); }, "POST", "/api/v1/vms/cloud-access/vms-1/launch/startLaunch",
       "{}"},
      {[&] { return vms_->GetLaunchStatus("vms-1", &q_.q); }, "GET", "/api/v1/vms/cloud-access/vms-1/getLaunchStatus",
       ""},
      {[&] { return vms_->GetUserVmsList(&q_.q, nullptr); }, "POST", "/api/v1/app/vms/getUserVmsList", "{}"},
      {[&] { return vms_->GetUserVmsList(&q_.q, prefix); }, "POST",
       "/api/v1/vms/cloud-access/vms-1/forward/api/v1/app/vms/getUserVmsList", "{}"},
      {[&] { return vms_->GetCurrentUser(kOrg, &q_.q); }, "GET", "/api/v1/app/vms/org-7_A/users/currentUser", ""},
      {[&] { return vms_->GetPermissions(kOrg, 9007199254740993LL, &q_.q); }, "POST",
       "/api/v1/app/vms/org-7_A/sites/9007199254740993/users/get-permissions", "{}"},
      {[&] { return vms_->GetTempkey(&q_.q, nullptr); }, "GET", "/api/v1/vms/tempkey", ""},
      {[&] { return vms_->GetKorvatInfo(&q_.q); }, "GET", "/api/v1/vms/korvatIds/info", ""},
      // An id that would climb, end its segment or start a query is
      // written percent-encoded: it names one segment, never another path.
      {[&] { return vms_->GetCurrentUser("../a?b#c", &q_.q); }, "GET",
       "/api/v1/app/vms/%2E%2E%2Fa%3Fb%23c/users/currentUser", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, Result(c.build())) << c.path;
    // Stops the test here if nothing reached the server, because the checks below need a recorded
    // request to compare.
    ASSERT_GT(https_.RequestCount(), 0u);
    kit::HttpRequestSeen seen = Last();
    EXPECT_EQ(c.verb, seen.method) << c.path;
    EXPECT_EQ(c.path, seen.target);
    if (c.body.empty()) {
      // An empty body in the table stands for "no content": both a missing body and a bare "{}"
      // are accepted, which is looser than the exact comparison in the other branch.
      EXPECT_TRUE(seen.body.empty() || seen.body == "{}") << c.path << " " << seen.body;
    } else {
      EXPECT_EQ(c.body, seen.body) << c.path;
    }
  }
}

// A refused call has to return -7 and also leave no trace, neither a queued answer nor a request
// at the server. Null and empty ids are both covered.
TEST_F(VmsLoginRequests, RefusedIdsAndPathsQueueNothing) {
  // 273 characters plus the 30 of "/api/v1/app/vms/getUserVmsList" make 303 for the whole path.
  const std::string longPrefix(273, 'p');
  EXPECT_EQ(-7, vms_->Tempkeylogin(nullptr, &q_.q));
  EXPECT_EQ(-7, vms_->StartLaunch("", &q_.q));
  EXPECT_EQ(-7, vms_->GetLaunchStatus(nullptr, &q_.q));
  EXPECT_EQ(-7, vms_->GetCurrentUser("", &q_.q));
  EXPECT_EQ(-7, vms_->GetPermissions(nullptr, 1, &q_.q));
  // A prefix that leaves no room for the whole path is refused, not cut: a
  // cut path addresses another resource.
  EXPECT_EQ(-7, vms_->GetUserVmsList(&q_.q, longPrefix.c_str()));
  // The same rule on a shorter path: 280 characters plus the 19 of "/api/v1/vms/tempkey" make 299.
  EXPECT_EQ(-7, vms_->GetTempkey(&q_.q, std::string(280, 'p').c_str()));
  char prefix[288];
  EXPECT_EQ(-7, QZWCOMMHLCLOUD::FormatVmsForwardPrefix(prefix, sizeof(prefix), ""));
  // As raw text, 100 slashes would fit the 288-byte buffer: with the 33 fixed characters around
  // the id they make 133. Percent-encoded as %2F they take 300 on their own, so the refusal
  // depends on the encoded length.
  EXPECT_EQ(-7, QZWCOMMHLCLOUD::FormatVmsForwardPrefix(prefix, sizeof(prefix), std::string(100, '/').c_str()));
  // Gives a wrongly queued request the chance to go out and be answered. Without these passes the
  // two zero counts below could hold simply because nothing had run yet.
  e2e::TickPasses(vms_->GetComm(), 20);
  EXPECT_EQ(0, q_.Count());
  EXPECT_EQ(0u, https_.RequestCount());
}

// The session has two sources: the cookie comes from a response header and the token from the JSON
// body of the login. Both must show up in the headers of the requests that follow.
TEST_F(VmsLoginRequests, AfterTheLoginEveryRequestCarriesCookieCsrfAndSourceType) {
  https_.OnAny([](const kit::HttpRequestSeen& r) {
    // The login path gets its own reply and other paths get an empty result, so cookie and token
    // can have come from nowhere but the login.
    kit::HttpReply reply = Json(r.path == "/api/v1/app/vms/login"
                                    ? R"({"errorCode":0,"result":{"csrfToken":"C-77","type":"VMS"}})"
                                    : R"({"errorCode":0,"result":{}})");
    // Path and Secure are attributes for the client. The Cookie header expected below is the bare
    // pair "VMS_SID=s-1", so a client that echoed the whole value would fail.
    if (r.path == "/api/v1/app/vms/login") reply.headers.push_back({"Set-Cookie", "VMS_SID=s-1; Path=/; Secure"});
    return reply;
  });
  // Must come first, because the two calls after it depend on the session it sets up.
  EXPECT_EQ(0, Result(vms_->Login("ann", "Secret-pass1", 0, &q_.q)));
  EXPECT_EQ(0, Result(vms_->GetCurrentUser(kOrg, &q_.q)));
  EXPECT_EQ(0, Result(vms_->StartLaunch("vms-1", &q_.q)));
  std::vector<kit::HttpRequestSeen> seen = https_.Requests();
  // An exact count, since the loop below picks requests by position: index 0 is the login, 1 and 2
  // are the calls made with the session.
  ASSERT_EQ(3u, seen.size());
  // Starts at 1 because the login itself goes out before there is a cookie or token to carry.
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ("VMS_SID=s-1", seen[i].Header("Cookie")) << seen[i].path;
    EXPECT_EQ("C-77", seen[i].Header("CSRF-TOKEN")) << seen[i].path;
    EXPECT_FALSE(seen[i].Header("SourceType").empty()) << seen[i].path;
  }
}

// The reader turns the reply into a ready cookie pair, and the type chooses its name: "QEMS" gives
// QEMS_SID with the flag 1, other values give VMS_SID with the flag 0.
TEST_F(VmsLoginRequests, TempkeyloginReplies) {
  struct Case {
    const char* reply;
    // For the failing rows the sign alone is checked, so the reader may use different negative
    // codes for a missing key and a refused character.
    int parsed;  // 0, or below 0
    const char* cookie;
    const char* csrf;
    // The 9 in the failing rows is the value the flag is preset to, and finding it again shows
    // that the reader left the flag alone.
    int isQems;
  } cases[] = {
      {R"({"result":{"sessionId":"s1","csrfToken":"c1","type":"QEMS"}})", 0, "QEMS_SID=s1", "c1", 1},
      // The comparison is exact: a trailing blank or a missing type is VMS.
      {R"({"result":{"sessionId":"s2","csrfToken":"c2","type":"QEMS "}})", 0, "VMS_SID=s2", "c2", 0},
      {R"({"result":{"sessionId":"s3","csrfToken":"c3"}})", 0, "VMS_SID=s3", "c3", 0},
      // Without the session or the token nothing is written.
      {R"({"result":{"csrfToken":"c4","type":"QEMS"}})", -1, "", "", 9},
      {R"({"result":{"sessionId":"s5"}})", -1, "", "", 9},
      // A session that would add a header or another cookie is refused.
      {R"({"result":{"sessionId":"s6\r\nX-Evil: 1","csrfToken":"c6"}})", -1, "", "", 9},
      {R"({"result":{"sessionId":"s7; admin=1","csrfToken":"c7"}})", -1, "", "", 9},
      {R"({"result":{"sessionId":"s8","csrfToken":"c8,x"}})", -1, "", "", 9},
  };
  for (const Case& c : cases) {
    // Answered has the given reply served to this request and returns the id under which the
    // reader finds it.
    int id = Answered(c.reply, [&] { return vms_->Tempkeylogin(kOrg, &q_.q); });
    // The call below passes no sizes, so both buffers are declared with the shared size constants.
    // They start empty to match the empty strings expected of the failing rows.
    char cookie[QZW_VMS_COOKIE_SIZE] = "";
    char csrf[QZW_VMS_CSRF_SIZE] = "";
    int isQems = 9;
    int r = vms_->OnTempkeylogin(id, cookie, csrf, &isQems);
    if (c.parsed == 0) {
      EXPECT_EQ(0, r) << c.reply;
    } else {
      EXPECT_LT(r, 0) << c.reply;
    }
    EXPECT_STREQ(c.cookie, cookie) << c.reply;
    EXPECT_STREQ(c.csrf, csrf) << c.reply;
    EXPECT_EQ(c.isQems, isQems) << c.reply;
  }
}

// The return value tells whether the reply could be read, and the server's own verdict travels in
// the code. A reply of -20001 is therefore a successful read.
TEST_F(VmsLoginRequests, LaunchReplies) {
  int code = 5;
  int id = Answered(R"({"errorCode":-20001,"message":"busy"})", [&] { return vms_->StartLaunch("v", &q_.q); });
  EXPECT_EQ(0, vms_->OnStartLaunch(id, &code));
  EXPECT_EQ(-20001, code);
  // The same id is read a second time, so a reader must not use up the reply. A null code pointer
  // means the caller does not want the value.
  EXPECT_EQ(0, vms_->OnStartLaunch(id, nullptr));
  id = Answered(R"({"message":"no code"})", [&] { return vms_->StartLaunch("v", &q_.q); });
  // A missing errorCode is a failed read and is not taken as 0, which would look like a successful
  // launch.
  EXPECT_LT(vms_->OnStartLaunch(id, &code), 0);

  struct Case {
    const char* reply;
    // Whether a URL is required depends on the status: 2 and 3 read it, and status 3 without one
    // fails, while 1 and the unknown 9 succeed with an empty URL.
    bool ok;
    int status, code;
    const char* url;
  } cases[] = {
      // Still launching: nothing but the code and the status is read.
      {R"({"errorCode":0,"result":{"status":1,"vmsCloudUrl":"https://x.test","failedCode":7}})", true, 1, 0, ""},
      {R"({"errorCode":0,"result":{"status":2,"vmsCloudUrl":"https://vms-1.cloud.test"}})", true, 2, 0,
       "https://vms-1.cloud.test"},
      // Failed: the failed code replaces the top-level code.
      {R"({"errorCode":0,"result":{"status":3,"vmsCloudUrl":"https://v.test","failedCode":-31}})", true, 3, -31,
       "https://v.test"},
      // Failed without its URL: the read fails, the status and the failed
      // code are written all the same (the task looks at them first).
      {R"({"errorCode":0,"result":{"status":3,"failedCode":-32}})", false, 3, -32, ""},
      {R"({"errorCode":0,"result":{}})", false, -5, 0, ""},
      {R"({"errorCode":0,"result":{"status":9}})", true, 9, 0, ""},
  };
  for (const Case& c : cases) {
    id = Answered(c.reply, [&] { return vms_->GetLaunchStatus("v", &q_.q); });
    // Both presets differ from what a reply gives. -5 survives in the row with an empty result,
    // showing that status was not written, while 4 is expected in no row, so the code is written
    // even when the read fails.
    int status = -5, got = 4;
    std::string url;
    int r = vms_->OnGetLaunchStatus(id, &status, &got, &url);
    EXPECT_EQ(c.ok, r == 0) << c.reply;
    EXPECT_EQ(c.status, status) << c.reply;
    EXPECT_EQ(c.code, got) << c.reply;
    EXPECT_EQ(c.url, url) << c.reply;
  }
  // A URL over its field is cut to 127 characters.
  std::string longUrl = "https://" + std::string(200, 'h') + ".test";
  // The URL is 8 + 200 + 5 = 213 characters long. An overlong URL does not fail the read.
  id = Answered(R"({"errorCode":0,"result":{"status":2,"vmsCloudUrl":")" + longUrl + R"("}})",
                [&] { return vms_->GetLaunchStatus("v", &q_.q); });
  int status = 0;
  std::string url;
  // The code pointer may be null here too, while status and URL are still delivered.
  EXPECT_EQ(0, vms_->OnGetLaunchStatus(id, &status, nullptr, &url));
  EXPECT_EQ(longUrl.substr(0, 127), url);
}

// Three entries run from complete to nearly empty. A missing or wrongly typed field leaves its
// default and does not drop the entry, so the list keeps its length and order.
TEST_F(VmsLoginRequests, OrganisationListReplies) {
  const std::string longName(200, 'n');
  int id = Answered(R"({"errorCode":0,"result":{"vmsInfoList":[)"
                    R"({"vmsId":"v1","vmsName":")" + longName + R"(","onlineStatus":"ONLINE","ownerAccountId":"o1",)"
                    R"("timeZone":"UTC+01:00","url":"https://v1.test","vmsType":"cloud",)"
                    R"("dst":{"enable":true,"offset":3600,"start":{"month":3,"serial":5,"day":0,"hour":2,"minute":0},)"
                    R"("end":{"month":10,"serial":5,"day":0,"hour":3,"minute":30}}},)"
                    R"({"vmsId":17,"vmsName":null,"vmsType":"CLOUD"},)"
                    R"({"vmsId":"v3"}]}})",
                    [&] { return vms_->GetUserVmsList(&q_.q, nullptr); });
  QZArrayList<QZWEnterprises_s> read;
  ASSERT_EQ(0, vms_->OnGetUserVmsList(id, &read));
  ASSERT_EQ(3, read.Count());
  EXPECT_STREQ("v1", read.Get(0)->vmsId);
  // 200 characters are cut to 127, and the fields after the name are still read correctly.
  EXPECT_EQ(longName.substr(0, 127), read.Get(0)->vmsName);
  EXPECT_STREQ("ONLINE", read.Get(0)->onlineStatus);
  EXPECT_STREQ("o1", read.Get(0)->ownerAccountId);
  EXPECT_STREQ("UTC+01:00", read.Get(0)->timeZone);
  EXPECT_STREQ("https://v1.test", read.Get(0)->url);
  // The flag is derived from vmsType: exactly "cloud" gives 0, and other spellings or a missing
  // type give 1.
  EXPECT_EQ(0, read.Get(0)->local);
  EXPECT_EQ(1, read.Get(0)->dstEnable);
  EXPECT_EQ(3600, read.Get(0)->dstOffset);
  // Start and end use different months, hours and minutes, so a mix-up of the two objects would
  // show.
  EXPECT_EQ(3, read.Get(0)->dstStartMonth);
  EXPECT_EQ(5, read.Get(0)->dstStartSerial);
  EXPECT_EQ(2, read.Get(0)->dstStartHour);
  EXPECT_EQ(10, read.Get(0)->dstEndMonth);
  EXPECT_EQ(3, read.Get(0)->dstEndHour);
  EXPECT_EQ(30, read.Get(0)->dstEndMinute);
  // A number id is no id; "CLOUD" is not "cloud"; no "dst": all zero.
  EXPECT_STREQ("", read.Get(1)->vmsId);
  EXPECT_STREQ("", read.Get(1)->vmsName);
  EXPECT_EQ(1, read.Get(1)->local);
  EXPECT_EQ(1, read.Get(2)->local);
  EXPECT_EQ(0, read.Get(2)->dstEnable);
  EXPECT_EQ(0, read.Get(2)->dstOffset);
  EXPECT_EQ(0, read.Get(2)->dstEndMinute);

  // Removes the three entries so that the IsEmpty check at the end speaks for the last read.
  read.Clear();
  id = Answered(R"({"errorCode":0,"result":null})", [&] { return vms_->GetUserVmsList(&q_.q, nullptr); });
  // Three replies without a list are told apart: a null result gives -1, a missing result some
  // negative value, and an empty result object counts as success with no entries.
  EXPECT_EQ(-1, vms_->OnGetUserVmsList(id, &read));
  id = Answered(R"({"errorCode":0})", [&] { return vms_->GetUserVmsList(&q_.q, nullptr); });
  EXPECT_LT(vms_->OnGetUserVmsList(id, &read), 0);
  id = Answered(R"({"errorCode":0,"result":{}})", [&] { return vms_->GetUserVmsList(&q_.q, nullptr); });
  EXPECT_EQ(0, vms_->OnGetUserVmsList(id, &read));
  EXPECT_TRUE(read.IsEmpty());
}

// What was readable is still delivered when a required key is missing, so callers must look at the
// return value as well as the outputs.
TEST_F(VmsLoginRequests, RolePermissionAndTempkeyReplies) {
  struct Case {
    const char* reply;
    bool ok;
    const char* role;
    int code;
    const char* message;
  } cases[] = {
      {R"({"errorCode":0,"message":"ok","result":{"roleName":"admin"}})", true, "admin", 0, "ok"},
      {R"({"errorCode":0,"message":"ok","result":{"roleName":null}})", true, "", 0, "ok"},
      {R"({"errorCode":-3,"message":"denied","result":{}})", true, "", -3, "denied"},
      {R"({"errorCode":-4,"result":{"roleName":"viewer"}})", false, "viewer", -4, ""},
  };
  for (const Case& c : cases) {
    int id = Answered(c.reply, [&] { return vms_->GetCurrentUser(kOrg, &q_.q); });
    // A preset that no row expects. The rows with a null or missing roleName want an empty string,
    // so the reader has to overwrite an old role and not merely skip it.
    std::string role = "stale";
    QZWVMSResult_s status{};
    // The last row lacks "message", which makes the read fail although role and code are filled
    // in. An errorCode of -3 with its message present is a good read.
    EXPECT_EQ(c.ok, vms_->OnGetCurrentUser(id, &role, &status, kOrg) == 0) << c.reply;
    EXPECT_EQ(c.role, role) << c.reply;
    EXPECT_EQ(c.code, status.errorCode) << c.reply;
    EXPECT_STREQ(c.message, status.message) << c.reply;
  }

  QZArrayList<QZWVMSPermission_s> perms;
  int id = Answered(R"({"result":{"roleName":"operator","roleId":"r-2"}})",
                    [&] { return vms_->GetPermissions(kOrg, 4, &q_.q); });
  // Organisation and site are given to the reader again with the same values the request was built
  // with.
  EXPECT_EQ(0, vms_->OnGetPermissions(id, &perms, kOrg, 4));
  id = Answered(R"({"result":{"roleName":"operator"}})", [&] { return vms_->GetPermissions(kOrg, 4, &q_.q); });
  EXPECT_LT(vms_->OnGetPermissions(id, &perms, kOrg, 4), 0);
  // One entry after two reads: the reply without roleId added nothing, not even a half-filled
  // entry, and left the earlier one in place.
  ASSERT_EQ(1, perms.Count());
  EXPECT_STREQ("operator", perms.Get(0)->roleName);
  EXPECT_STREQ("r-2", perms.Get(0)->roleId);

  std::string key;
  // Here the result is the key itself, a plain string and not an object with fields.
  id = Answered(R"({"result":"k-123"})", [&] { return vms_->GetTempkey(&q_.q, nullptr); });
  EXPECT_EQ(0, vms_->OnGetTempkey(id, &key));
  EXPECT_EQ("k-123", key);
  id = Answered(R"({"errorCode":0})", [&] { return vms_->GetTempkey(&q_.q, nullptr); });
  EXPECT_LT(vms_->OnGetTempkey(id, &key), 0);
}

}  // namespace
