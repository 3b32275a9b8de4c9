// The fixture of the cloud-order request tests: the request class on the
// built-in order schema with an account token and an order salt, against a
// loopback HTTPS responder that answers every request with the reply the
// test gave last.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "tests/engine/requests/request_test_fixture.h"

namespace orderkit {

using Build = std::function<int(QZWCommHLCloudOrder*, RecordQueue*)>;

class CloudOrderRequestTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override {
    StartCanned("order", "order.test");
    if (HasFatalFailure()) return;
    order_.reset(new QZWCommHLCloudOrder(&schema_, "127.0.0.1", port_));
    ASSERT_EQ(0, order_->GetComm()->SetToken("acct-1"));
    ASSERT_EQ(0, order_->GetComm()->SetOrderSalt("0123456789abcdef0123456789abcdef01234567"));
  }
  // Sends the request and takes its result; the reply given is answered.
  int Send(const std::string& reply, const Build& build) {
    reply_ = reply;
    int id = build(order_.get(), &q_.q);
    EXPECT_GE(id, 0);
    if (id < 0) return id;
    EXPECT_EQ(0, reqtest::RunToResult(order_->GetComm(), &q_, id));
    return id;
  }
  std::unique_ptr<QZWCommHLCloudOrder> order_;
};

}  // namespace orderkit
