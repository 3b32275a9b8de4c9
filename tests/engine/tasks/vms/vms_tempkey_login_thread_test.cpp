// orvex-test-label: tsan
// How a temporary key opens a session of its own on the stand-in VMS
// server: the signed-in account asks for a key, a request object of its own
// sends the key as its session cookie with the temporary-key login, and
// the session the reply names (as its cookie and CSRF token) then carries
// a request of the family. A key opens one session only.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/context/enterprise_list_context.h"
#include "engine/requests/vms/vms_records.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"

namespace {

using VmsTempkeyLogin = vmskit::VmsTasks;

TEST_F(VmsTempkeyLogin, AKeyOpensOneSessionOfItsOwn) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqGetTempkey(id); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::string key = ctx->GetEnterpriseListContext()->CopyTempKey();
  ASSERT_FALSE(key.empty());

  QZWCOMMHLCLOUD own(ctx->CommObjects().cloudSchema, "127.0.0.1", cloud.Port("main"));
  ASSERT_EQ(0, own.UseVmsRest());
  e2e::Queue q;
  auto loginWithKey = [&](char* cookie, char* csrf, int* isQems) {
    // The key travels as the session cookie: the login sets no value.
    own.GetComm()->SetToken(("VMS_SID=" + key).c_str());
    own.GetComm()->SetCsrfToken("");
    own.GetComm()->SetLoggedIn(1);
    int id = own.Tempkeylogin("org-1", &q.q);
    int code = reqtest::RunToResult(own.GetComm(), &q, id);
    return code != 0 ? code : own.OnTempkeylogin(id, cookie, csrf, isQems);
  };
  char cookie[QZW_VMS_COOKIE_SIZE] = {};
  char csrf[QZW_VMS_CSRF_SIZE] = {};
  int isQems = 9;
  ASSERT_EQ(0, loginWithKey(cookie, csrf, &isQems));
  EXPECT_EQ(0, isQems);
  EXPECT_EQ(0, std::string(cookie).find("VMS_SID="));
  EXPECT_NE(std::string::npos, Of("tempkeylogin")[0].Header("Cookie").find(key));

  own.GetComm()->SetToken(cookie);
  own.GetComm()->SetCsrfToken(csrf);
  int id = own.GetCurrentUser("org-1", &q.q);
  ASSERT_EQ(0, reqtest::RunToResult(own.GetComm(), &q, id));
  std::string role;
  QZWVMSResult_s status{};
  EXPECT_EQ(0, own.OnGetCurrentUser(id, &role, &status, "org-1"));
  EXPECT_EQ("Administrator", role);
  EXPECT_EQ(csrf, Of("currentUser").back().Header("CSRF-TOKEN"));

  // The same key a second time is refused.
  EXPECT_NE(0, loginWithKey(cookie, csrf, &isQems));
}

}  // namespace
