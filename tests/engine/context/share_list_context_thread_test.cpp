// orvex-test-label: tsan
// The two locks of the share lists and the device lists, taken from
// several threads in their one order.
#include <gtest/gtest.h>

#include "tests/engine/context/share_list_kit.h"

#include <stdio.h>

#include <thread>
#include <vector>

namespace {

class Shares : public slkit::ShareListFixture {};

TEST_F(Shares, ListsSharedAcrossThreads) {
  AddDevice(0x77, "CLD-7", 1, "Recorder");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; i++) {
        char id[16];
        snprintf(id, sizeof(id), "S%d-%d", t, i % 5);
        QZWShareInfo_s r = slkit::Record(id, "CLD-7");
        shares->SetShareList(&r, 1, t % 2);
        shares->FindOwnerShare("CLD-7", 2);
        char out[IPC_SHARE_TEXT_SIZE];
        int32_t seq = 0;
        shares->GetReceivedShareId(out, sizeof(out), &seq, 0, 2);
        if (i % 10 == 9) shares->RefreshDeviceShareState(t % 2);
        shares->RemoveShares({id}, t % 2);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  ASSERT_EQ(shares->Lock(), 0);
  EXPECT_LE(shares->GetShareList(1)->Count(), 20);
  ASSERT_EQ(shares->Unlock(), 0);
}

}  // namespace
