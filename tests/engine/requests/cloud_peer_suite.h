// One stand-in cloud for a whole suite of request tests, its test CA
// trusted for loopback while the suite runs.
#pragma once
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>

#include "tests/kit/peers/cloud_peer.h"
#include "vms-libs/runtime/ssl_context_registry.h"

class CloudPeerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartCloud(std::string()); }
  // The stand-in with fixtureJson (empty: the default fixture).
  static void StartCloud(const std::string& fixtureJson) {
    cloud_ = new kit::CloudPeer();
    started_ = cloud_->Start(fixtureJson);
    if (started_) SslContextRegistry::Instance()->AddDomain("127.0.0.1", cloud_->CaPem().c_str());
  }
  static void TearDownTestSuite() {
    delete cloud_;
    cloud_ = nullptr;
    SslContextRegistry::Instance()->ResetForTest();
  }
  // In SetUp, first: a test cannot run without the stand-in.
  void RequireCloud() { ASSERT_TRUE(started_) << "the stand-in cloud did not start: " << cloud_->Error(); }

  static inline kit::CloudPeer* cloud_ = nullptr;
  static inline bool started_ = false;
};

namespace cloudpeer {

// True when two JSON texts hold the same value (member order aside).
inline bool SameJson(const std::string& a, const std::string& b) {
  cJSON* x = cJSON_Parse(a.c_str());
  cJSON* y = cJSON_Parse(b.c_str());
  bool same = x != nullptr && y != nullptr && cJSON_Compare(x, y, 1);
  cJSON_Delete(x);
  cJSON_Delete(y);
  return same;
}

}  // namespace cloudpeer
