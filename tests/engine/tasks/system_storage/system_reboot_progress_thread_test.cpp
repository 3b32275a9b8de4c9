// orvex-test-label: tsan
// The reboot end to end against the stand-in camera, which restarts when it
// takes the reboot: the progress it tells appout before its one result (the
// reboot taken, the camera back; or refused with the camera's code; or not
// back in time), the camera marked offline and online again, all on the
// engine's clock.
#include <gtest/gtest.h>
#include "engine/device/ipc_device.h"

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/tasks/system_storage/ipc_system_time_tasks.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/system_storage/storage_e2e_kit.h"
#include "tests/kit/eventually.h"

namespace {

using storagekit::kCam;
using Reboot = IPCAPPDEVICEREBOOTTASK;

struct RebootCase {
  const char* name;
  const char* rebootFault;  // set before the reboot is asked for
  const char* loginFault;   // set once the camera took the reboot
  std::vector<std::pair<int32_t, int64_t>> notes;
  int32_t result;
  const char* text;
  int32_t onlineAfter;
};

// The stand-in camera of the storage kit (served once per suite, listed and
// logged in per test).
class RebootProgressEndToEnd : public storagekit::StorageEngine {
 protected:
  int Count(const std::string& part) {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf("cam")) n += taskkit::Has(r.body, part) ? 1 : 0;
    return n;
  }
  int32_t Online() {
    return Locked([](IPCDEVICE* d) { return d->IsOnline(IPC_LIST_LOCAL); }, cam);
  }
  // Every message of id in arrival order.
  std::vector<QZMESSAGE> MessagesOf(uint32_t id) {
    std::vector<QZMESSAGE> out;
    for (const ctxkit::Delivered& d : log.All())
      if ((uint32_t)d.message.iID == id) out.push_back(d.message);
    return out;
  }
};

TEST_F(RebootProgressEndToEnd, EachRebootTellsItsProgressBeforeItsOneResult) {
  const RebootCase cases[] = {
      {"back", nullptr, nullptr, {{Reboot::kNoteRebooting, 0}, {Reboot::kNoteBack, 0}}, IPC_OK,
       "Reboot device successfully.", 1},
      {"refused", R"([{"device": "cam", "kind": "code", "code": -40106, "match": "\"reboot\""}])", nullptr,
       {{Reboot::kNoteRefused, -40106}}, IPC_ERR_SERVER, "Unknown Error: -40106", 1},  // the device's own text
      {"not back", nullptr, R"([{"device": "cam", "kind": "code", "code": -40210, "match": "login", "times": 0}])",
       {{Reboot::kNoteRebooting, 0}, {Reboot::kNoteNotBack, 0}}, IPC_ERR_TIMEOUT, "Device reboot timeout.", 0},
  };
  PlatClockSetManual(1);
  for (const RebootCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peer->SetFaults(c.rebootFault != nullptr ? c.rebootFault : "[]"));
    int reboots = Count("\"reboot\"");
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqReboot(&id, &kCam));
    ASSERT_TRUE(kit::Eventually([&] { return Count("\"reboot\"") > reboots; }, 10000));
    if (c.loginFault != nullptr) {
      ASSERT_TRUE(kit::Eventually([&] { return Online() == 0; }, 10000));
      ASSERT_TRUE(peer->SetFaults(c.loginFault));
    }
    const size_t all = c.notes.size() + 1;
    for (int i = 0; i < 120 && MessagesOf(id).size() < all; ++i) {
      PlatClockAdvanceMs(1000);
      kit::Eventually([&] { return MessagesOf(id).size() >= all; }, 50);
    }
    std::vector<QZMESSAGE> got = MessagesOf(id);
    ASSERT_EQ(all, got.size());
    for (size_t n = 0; n < c.notes.size(); ++n) {
      EXPECT_EQ(c.notes[n], std::make_pair(got[n].iParam0, got[n].llParam)) << n;
    }
    EXPECT_EQ(c.result, got.back().iParam0) << TextOf(got.back());
    EXPECT_EQ(c.text, TextOf(got.back()));
    EXPECT_EQ(c.onlineAfter, Online());
  }
}

}  // namespace
