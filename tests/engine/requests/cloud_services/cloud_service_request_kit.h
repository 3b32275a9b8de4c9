// The fixture of the cloud-service request tests: the request class on the
// built-in service schema, signed in with an account token and the business
// token "biz-1", against a loopback HTTPS responder that answers every
// request with the reply the test gave last.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"

namespace servicekit {

using Build = std::function<int(QZWCommHLCloudService*, RecordQueue*)>;

class CloudServiceRequestTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override {
    StartCanned("service", "service.test");
    if (HasFatalFailure()) return;
    service_.reset(new QZWCommHLCloudService(&schema_, "127.0.0.1", port_));
    ASSERT_EQ(0, service_->GetComm()->SetToken("acct-1"));
    ASSERT_EQ(0, service_->SetBizToken("biz-1"));
  }
  // Sends the request and takes its result; the reply given is answered.
  int Send(const std::string& reply, const Build& build) {
    reply_ = reply;
    int id = build(service_.get(), &q_.q);
    EXPECT_GE(id, 0);
    if (id < 0) return id;
    EXPECT_EQ(0, reqtest::RunToResult(service_->GetComm(), &q_, id));
    return id;
  }
  std::unique_ptr<QZWCommHLCloudService> service_;
};

}  // namespace servicekit
