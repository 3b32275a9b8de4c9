// The fixture of the VMS request suites: a cloud request object on the
// VMS REST transport against a scripted HTTPS responder that answers every
// request with reply_, and the send-and-wait of one request.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"

namespace vmsreq {

class VmsCannedTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override {
    StartCanned("cloud", "vms.test");
    reply_ = R"({"errorCode":0,"message":"success","result":{}})";
    vms_.reset(new QZWCOMMHLCLOUD(&schema_, "127.0.0.1", port_));
    ASSERT_EQ(0, vms_->UseVmsRest());
  }
  // The result of the request id: its error code.
  int Result(int id) {
    EXPECT_GT(id, 0);
    return reqtest::RunToResult(vms_->GetComm(), &q_, id);
  }
  // Sends a request answered with reply: its comm id.
  int Answered(const std::string& reply, const std::function<int()>& build) {
    reply_ = reply;
    int id = build();
    EXPECT_EQ(0, Result(id)) << reply;
    return id;
  }
  std::unique_ptr<QZWCOMMHLCLOUD> vms_;
};

}  // namespace vmsreq
