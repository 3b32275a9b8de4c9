// orvex-test-label: tsan
// The service-package requests end to end through the comm core against the
// stand-in cloud: signed in, with the business token the cloud grants, the
// current package of a channel and its list of packages as the fixture's
// service replies give them.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

class CloudServicePackagesPeerTest : public CloudPeerSuite {
 protected:
  void SetUp() override {
    RequireCloud();
    // A fatal failure inside RequireCloud returns only from RequireCloud, so without this check
    // the setup would carry on after it.
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &cloudSchema_));
    ASSERT_EQ(0, CommLoadBuiltinConfig("service", COMM_LANG_EN_US, &serviceSchema_));
  }
  int Result(QZWCOMMHL* object, int id, int* peerCode = nullptr) {
    // A negative id means the request was not started, so the test fails here as well as on
    // whatever result follows.
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(object->GetComm(), &q_, id, peerCode);
  }
  kit::CloudRequest Last() {
    std::vector<kit::CloudRequest> seen = cloud_->Requests();
    // With nothing recorded, an empty request is returned, since back() on an empty vector is
    // undefined; the path checks then fail normally.
    return seen.empty() ? kit::CloudRequest() : seen.back();
  }
  // Signs in and hands the service the business token the cloud grants.
  void OpenService(QZWCommHLCloudService* service) {
    QZWCOMMHLCLOUD vms(&cloudSchema_, "127.0.0.1", cloud_->Port());
    ASSERT_EQ(0, Result(&vms, vms.Login("installer@cloud.test", "Installer-pass-1", 0, &q_.q)));
    // The session is copied into a local buffer because the sign-in object is gone once this
    // method returns, while the service is used afterwards.
    char session[QZWCOMM_TOKEN_SIZE] = "";
    vms.GetComm()->GetToken(session);
    // The session token has to be set before GetBizToken, and the token that call yields before
    // the package requests.
    ASSERT_EQ(0, service->SetToken(session));
    int id = service->GetBizToken("ipc.appService", &q_.q);
    ASSERT_EQ(0, Result(service, id));
    char biz[QZW_BIZ_TOKEN_SIZE] = "";
    char url[QZW_BIZ_URL_SIZE] = "";
    int expireIn = 0;
    ASSERT_EQ(0, service->OnGetBizToken(biz, &expireIn, url, id));
    ASSERT_EQ(0, service->SetBizToken(biz));
  }

  CommConfig cloudSchema_;
  CommConfig serviceSchema_;
  e2e::Queue q_;
};

TEST_F(CloudServicePackagesPeerTest, TheChannelsPackageAndItsList) {
  QZWCommHLCloudService service(&serviceSchema_, "127.0.0.1", cloud_->Port());
  // OpenService's assertions end only OpenService, so this wrapper is what stops the test when
  // sign-in or a token step fails.
  ASSERT_NO_FATAL_FAILURE(OpenService(&service));

  // Starting at -1 lets the check for 0 show that the first request really wrote a peer code.
  int code = -1;
  int id = service.GetServiceInfo("8000000000000000000000000000000000000001", 0, QZW_SERVICE_KIND_STORAGE, &q_.q);
  ASSERT_EQ(0, Result(&service, id, &code));
  EXPECT_EQ(0, code);
  EXPECT_EQ("/qcss/service/v2/getServiceInfo", Last().path);
  EXPECT_EQ("8000000000000000000000000000000000000001", Last().BodyValue("deviceId"));
  QZWCloudServiceInfo_s info = {};
  int64_t remain = 0, end = 0;
  EXPECT_EQ(0, service.OnGetServiceInfo(&info, &remain, &end, id, QZW_SERVICE_KIND_STORAGE));
  EXPECT_EQ(1, info.state);
  EXPECT_EQ(7, info.fileDuration);
  EXPECT_STREQ("sv-cam-1", info.serviceId);
  EXPECT_EQ(2592000, remain);
  EXPECT_EQ(1702592000000LL, end);

  static const int kUsing[] = {1};
  id = service.GetServiceListByPage("8000000000000000000000000000000000000001", 0, 0, 20, kUsing, 1,
                                    QZW_SERVICE_KIND_STORAGE, &q_.q);
  ASSERT_EQ(0, Result(&service, id, &code));
  EXPECT_EQ(0, code);
  EXPECT_EQ("/qcss/service/v1/getServiceListByPage", Last().path);
  // Twenty entries match the page size requested above. The array starts uninitialised, so the
  // count is asserted to be 2 before page[0] and page[1] are read.
  QZWCloudServiceInfo_s page[20];
  int total = 0, count = 0;
  EXPECT_EQ(0, service.OnGetServiceListByPage(&total, page, 20, &count, id, QZW_SERVICE_KIND_STORAGE));
  EXPECT_EQ(2, total);
  ASSERT_EQ(2, count);
  EXPECT_EQ(101, page[0].productId);
  EXPECT_EQ(0, page[1].state);
  EXPECT_EQ('\0', page[1].serviceId[0]);
}

}  // namespace
