// orvex-test-label: tsan
// The onboarding device added to the local list once it is on the user's
// network, through the app context against the stand-in onboarding camera:
// the add logs in with the caller's credentials at the onboarding address,
// lists the camera under the id its MAC gives and answers once; a wrong
// password adds nothing; without an onboarding context nothing is posted.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/onboarding/onboard_test_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const char kOnbAddPassword[] = "Onboard-pass-15";
// The camera's MAC 02-0A-0B-00-03-01 as its device id.
const int64_t kOnbAddCamId = 0x020A0B000301;

class OnboardAddEndToEnd : public onbkit::OnboardEndToEnd {
 protected:
  std::vector<std::pair<std::string, std::string>> Devices() const override {
    return {{"cam", "camera-onboard.json"}};
  }
};

TEST_F(OnboardAddEndToEnd, TheOnboardedCameraJoinsTheLocalList) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR, ctx->DevReqAddOnboardDevice(&id, IPC_LIST_LOCAL, peer.Port("cam"), "login", kOnbAddPassword, 0, 0));
  Onboard("cam", nullptr, kOnbAddPassword);
  const struct {
    const char* what;
    const char* password;
    bool added;
  } cases[] = {{"wrong password", "Not-the-password", false}, {"its password", kOnbAddPassword, true}};
  for (const auto& c : cases) {
    ASSERT_EQ(IPC_OK,
              ctx->DevReqAddOnboardDevice(&id, IPC_LIST_LOCAL, peer.Port("cam"), "login", c.password, 0, 0))
        << c.what;
    QZMESSAGE m = OneResult(id, 60000);
    EXPECT_EQ(c.added, m.iParam0 == IPC_OK) << c.what << ": " << TextOf(m);
    const IPCDeviceId key{kOnbAddCamId, IPC_LIST_LOCAL, -1};
    EXPECT_EQ(c.added, ctx->IsDeviceExist(&key)) << c.what;
  }
  // The password reaches neither the log nor the stash.
  for (const auto& d : log.All()) EXPECT_EQ(nullptr, strstr(d.message.acText, kOnbAddPassword));
}

}  // namespace
