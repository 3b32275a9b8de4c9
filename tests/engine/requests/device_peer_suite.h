// One stand-in device program for a whole suite of request tests: the
// suite's SetUpTestSuite names its devices and calls StartPeer; every test
// of the suite needs it started. Base: the GoogleTest fixture it extends
// (a parameterised suite's TestWithParam).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/requests/ipc_request_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/device_peer.h"

template <typename Base = ::testing::Test>
class DevicePeerSuiteOf : public Base {
 protected:
  // A new stand-in (its devices added by add, which may write fixtures and
  // say false when it could not), started.
  template <typename Add>
  static void StartPeer(Add add) {
    peer_ = new kit::DevicePeer();
    started_ = add(peer_) && peer_->Start();
    if (!started_) error_ = peer_->Error();
  }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started_) << error_; }

  // Ticks the device object's engine until the reply of id is posted: its
  // code, or 1 when none came.
  static int Result(ipckit::Objects* o, int id) {
    EXPECT_GT(id, 0);
    if (id <= 0) return 1;
    int code = 1;
    EXPECT_EQ(0, reqtest::RunToResult(o->device->GetComm(), &o->replies, id, &code));
    return code;
  }

  static inline kit::DevicePeer* peer_ = nullptr;
  static inline bool started_ = false;
  static inline std::string error_;
};

using DevicePeerSuite = DevicePeerSuiteOf<>;
