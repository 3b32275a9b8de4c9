// orvex-test-label: tsan
// The running share-and-friend-list fetch of the share context: exactly one
// of several callers on different threads claims it and the others are
// handed its id; only the fetch itself ends it, and the shares-changed flag
// is cleared only when the ending fetch read the shares.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"

namespace {

TEST(ShareListFetch, OneClaimWinsAndTheOthersGetItsId) {
  ShareListContext shares;
  const int kThreads = 8;
  std::vector<uint32_t> running(kThreads, 0);
  std::atomic<int> won{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      if (shares.ClaimFetch(0x1000u + (uint32_t)t, &running[t]) == 1) won.fetch_add(1);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(won.load(), 1);
  const std::set<uint32_t> seen(running.begin(), running.end());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(*seen.begin(), shares.GetRunningFetchId());
}

TEST(ShareListFetch, OnlyTheRunningFetchEndsItself) {
  ShareListContext shares;
  uint32_t running = 0;
  EXPECT_EQ(shares.ClaimFetch(0, &running), IPC_ERR);
  EXPECT_EQ(shares.ClaimFetch(7, nullptr), IPC_ERR);
  EXPECT_EQ(shares.EndFetch(0, 1), IPC_ERR);
  shares.SetSharesChanged(1);
  struct Step {
    const char* name;
    int kind;  // 0 claim, 1 end
    uint32_t id;
    int32_t clearChanged;
    int32_t result;
    uint32_t runningAfter;
    int32_t changedAfter;
  } const steps[] = {
      {"the first claim", 0, 7, 0, 1, 7, 1},
      {"a second claim gets the first's id", 0, 8, 0, 0, 7, 1},
      // A fetch that was never posted ends without having read the shares.
      {"another id's end leaves it", 1, 8, 0, IPC_OK, 7, 1},
      {"its own end, unread", 1, 7, 0, IPC_OK, 0, 1},
      {"a new claim", 0, 9, 0, 1, 9, 1},
      {"its end after the read", 1, 9, 1, IPC_OK, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    running = 0;
    int32_t r = s.kind == 0 ? shares.ClaimFetch(s.id, &running) : shares.EndFetch(s.id, s.clearChanged);
    EXPECT_EQ(r, s.result);
    if (s.kind == 0) {
      EXPECT_EQ(running, s.runningAfter);
    }
    EXPECT_EQ(shares.GetRunningFetchId(), s.runningAfter);
    EXPECT_EQ(shares.GetSharesChanged(), s.changedAfter);
  }
}

}  // namespace
