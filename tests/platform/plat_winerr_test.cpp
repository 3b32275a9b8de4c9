// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "platform/plat_winerr.h"

#include <errno.h>

#include <thread>

// ENOSPC has no number of its own kind here: the mapping is expected to answer 31 for it.
TEST(PlatWinErr, MapsErrnoToSystemNumbers) {
  struct Case {
    int err;
    int32_t code;
  } cases[] = {{0, 0},        {ENOENT, 2},   {EACCES, 5},    {EBADF, 6},
               {EINVAL, 87},  {EEXIST, 183}, {ETIMEDOUT, 1460}, {ENOSPC, 31}};
  for (const Case& c : cases) EXPECT_EQ(c.code, PlatWinErrFromErrno(c.err)) << c.err;
}

// The same errno gets a different number here than in the system mapping: EINVAL gives 10022
// instead of 87, and ETIMEDOUT 10060 instead of 1460.
TEST(PlatWinErr, MapsSocketErrnoToWinsockNumbers) {
  struct Case {
    int err;
    int32_t code;
  } cases[] = {{0, 0},
               {EAGAIN, 10035},
               {EINPROGRESS, 10035},
               {EINVAL, 10022},
               {EAFNOSUPPORT, 10047},
               {ECONNABORTED, 10053},
               {ECONNRESET, 10054},
               {ECONNREFUSED, 10061},
               {ETIMEDOUT, 10060}};
  for (const Case& c : cases) EXPECT_EQ(c.code, PlatWsaErrFromErrno(c.err)) << c.err;
  // An errno outside the table is added to 10000; on Linux ENOSPC is 28, giving 10028.
  EXPECT_EQ(10000 + ENOSPC, PlatWsaErrFromErrno(ENOSPC));
}

TEST(PlatWinErr, LastErrorIsPerThread) {
  PlatSetLastError(183);
  // Starts at -1 so that the 0 expected below can only come from the new thread.
  int32_t other = -1;
  std::thread t([&] { other = PlatGetLastError(); });
  t.join();
  EXPECT_EQ(0, other);
  EXPECT_EQ(183, PlatGetLastError());
}
