// The fixture of the visitor, history and voice request tests: the
// cloud-service class signed in to the stand-in cloud as the installer,
// with the business token of the app service, one stand-in for the suite
// on the named fixture file.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_services/biz_sign_in_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace bizpeer {

constexpr char kCamera[] = "8000000000000000000000000000000000000001";
constexpr char kRecorder[] = "8000000000000000000000000000000000000002";
constexpr char kDoorbell[] = "8000000000000000000000000000000000000003";

typedef std::function<int(QZWCommHLCloudService*, RecordQueue*)> Build;

class BizPeerTest : public CloudPeerSuite {
 protected:
  static void StartFixture(const char* name) { StartCloud(kit::CloudPeer::FixtureText(name)); }
  void SetUp() override {
    RequireCloud();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &cloudSchema_));
    ASSERT_EQ(0, CommLoadBuiltinConfig("service", COMM_LANG_EN_US, &serviceSchema_));
    service_.reset(new QZWCommHLCloudService(&serviceSchema_, "127.0.0.1", cloud_->Port()));
    ASSERT_NO_FATAL_FAILURE(OpenService());
  }
  // Runs a request to its end: the cloud's code (0 success).
  int Result(QZWCOMMHL* object, int id) {
    EXPECT_GE(id, 0);
    if (id < 0) return id;
    int code = -1;
    EXPECT_EQ(0, reqtest::RunToResult(object->GetComm(), &q_, id, &code));
    return code;
  }
  // Sends a request and runs it; the comm id (negative when refused).
  int Send(const Build& build) {
    int id = build(service_.get(), &q_.q);
    if (id >= 0) {
      EXPECT_EQ(0, Result(service_.get(), id));
    }
    return id;
  }
  void OpenService() {
    reqtest::SignInBizService(&cloudSchema_, cloud_->Port(), "installer@cloud.test", "Installer-pass-1",
                              service_.get(), &q_, &bizToken_);
  }

  CommConfig cloudSchema_;
  CommConfig serviceSchema_;
  std::unique_ptr<QZWCommHLCloudService> service_;
  std::string bizToken_;  // the app service's, as the cloud handed it out
  e2e::Queue q_;
};

}  // namespace bizpeer
