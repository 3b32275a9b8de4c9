// orvex-test-label: tsan
// The add-by-address task through the started app context against the
// stand-in device: each outcome's code, text and payload (the new device's
// id, -1 when none), and a request whose credential does not fit. The
// whole adding scenarios (by QR code, after a restart) are the adding
// operations' own tests.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <string>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace {

class DeviceAddTask : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    peer.AddDevice("cam", "camera.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
  }
  void TearDown() override {
    // The engine stops first, so its threads are finished with the camera before the peer goes
    // away.
    StartedEngine::TearDown();
    peer.Stop();
  }
  kit::DevicePeer peer;
};

TEST_F(DeviceAddTask, EachOutcomeHasItsCodeTextAndPayload) {
  struct Case {
    const char* what;
    const char* password;
    bool closed;  // nothing listens on the port
    int32_t wantCode;
    int32_t wantSub;
    const char* wantText;  // null: the device's own text
  } cases[] = {
      {"a wrong password", "Not-the-one", false, IPC_ERR_SERVER, -40401, nullptr},
      {"nothing listening", "Cam-pass-1", true, IPC_ERR_NETWORK, 0, nullptr},
      {"the right password", "Cam-pass-1", false, IPC_OK, 0, "Add device successfully."},
  };
  // The order of the cases counts: the one that succeeds comes last, so the failing ones before it
  // can expect an empty list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closes the camera's own port, so the request is the same as in the other cases. It is opened
    // again once the result is in, or the next case would also fail to connect.
    if (c.closed) {
      ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "close_port", "nth": 0}])"));
    }
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK,
              ctx->DevReqAddDeviceByAddress(&id, IPC_LIST_LOCAL, "127.0.0.1", peer.Port("cam"), "admin", c.password,
                                            0, 0, 0));
    QZMESSAGE m = OneResult(id, 60000);
    EXPECT_EQ(c.wantCode, m.iParam0) << TextOf(m);
    if (c.wantCode == IPC_ERR_SERVER) {
      // On a refusal by the device the payload is its code and not an id. The cast brings the
      // 64-bit field back to the signed 32-bit code, such as -40401.
      EXPECT_EQ(c.wantSub, (int32_t)m.llParam);
    }
    if (c.wantText != nullptr) {
      EXPECT_EQ(c.wantText, TextOf(m));
    }
    if (c.closed) {
      ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "open_port", "nth": 0}])"));
    }
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    // Unlocked again right after the count, before the checks that may end the test.
    ASSERT_EQ(0, list->Lock());
    const int32_t listed = list->GetDeviceList()->Count();
    list->Unlock();
    if (c.wantCode != IPC_OK) {
      EXPECT_EQ(0, listed);
      continue;
    }
    EXPECT_EQ(1, listed);
    // The payload names the listed device.
    IPCDEVICE* added = nullptr;
    const IPCDeviceId key{m.llParam, IPC_LIST_LOCAL, -1};
    // Looking the device up by the payload proves that the reported id is the one in the list,
    // which the count of 1 alone would not show.
    ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&key, &added)) << m.llParam;
    IPCDEVICE::Release(added);
  }
}

TEST_F(DeviceAddTask, ARequestWhoseTextDoesNotFitIsRefused) {
  // From here on the requests with an overlong text have just one that does not fit, so the
  // refusal can be put down to that one: here the password, further down the address and the code.
  const std::string longText(65, 'x');
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqAddDeviceByAddress(&id, IPC_LIST_LOCAL, "127.0.0.1", peer.Port("cam"),
                                                            "admin", longText.c_str(), 0, 0, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqAddDeviceByQRCode(&id, "QZ1ABCDEF0123456789000", "admin",
                                                           longText.c_str(), "127.0.0.1", 0, 0, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqAddDeviceByQRCode(&id, "", "admin", "pw", "127.0.0.1", 0, 0, 0));
  const std::string longAddress(128, '1');
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqAddDeviceByAddress(&id, IPC_LIST_LOCAL, longAddress.c_str(),
                                                            peer.Port("cam"), "admin", "pw", 0, 0, 0));
  const std::string longCode(258, 'Q');
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqAddDeviceByQRCode(&id, longCode.c_str(), "admin", "pw", "127.0.0.1", 0, 0, 0));
  // The id kept its starting value through the refused calls, so no request number was handed out
  // and there is no result to wait for.
  EXPECT_EQ(0u, id);
  // The refusals are decided before any connection is made: the camera has not seen a single
  // request.
  EXPECT_TRUE(peer.RequestsOf("cam").empty());
}

}  // namespace
