// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/host_info.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/fake_resolver.h"
#include "platform/plat_clock.h"

namespace {

// Checks the host lookup cache through its blocking, asynchronous, next-address and mark calls,
// with a fake resolver for answers and a manual clock for age. A test registers answers under a
// host name, looks the name up, and compares the resolver's call count to tell a cached answer
// from a new resolution. The fixture installs its own resolver object in the process-wide instance
// before each test and detaches it afterwards.
class HostInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatClockSetManual(1);
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    // Entries live for the whole process: every test uses its own names.
    prefix = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".";
  }
  void TearDown() override {
    // The gate opens first so that a lookup still held there can finish, even when a failed
    // assertion left the test before its own OpenGate. The resolver is then detached because dns
    // is destroyed with the fixture.
    dns.OpenGate();
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    PlatClockSetManual(0);
  }
  std::string Name(const char* n) { return prefix + n; }

  // Calls the asynchronous lookup until it stops answering RT_PENDING.
  int AsyncUntilDone(const std::string& host, char* out) {
    // The naps use real time, since the background thread needs it and the manual clock does not
    // move here. A lookup that never finishes comes back as RT_PENDING after 2000 tries, which
    // fails the caller's assertion instead of hanging the test.
    for (int i = 0; i < 2000; ++i) {
      int r = GetHostInfoAsync(host.c_str(), nullptr, out, nullptr);
      if (r != RT_PENDING) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return RT_PENDING;
  }

  kit::FakeResolver dns;
  std::string prefix;
};

std::vector<std::string> Addresses(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("127.0.0." + std::to_string(i));
  return v;
}

TEST_F(HostInfoTest, ServedFromCacheUntilThreeHundredSeconds) {
  std::string h = Name("a");
  dns.Set(h, Addresses(3));
  char out[48];
  int family = 0;
  ASSERT_EQ(0, GetHostInfo(h.c_str(), nullptr, out, &family));
  EXPECT_STREQ("127.0.0.1", out);
  EXPECT_EQ(1, family);
  ASSERT_EQ(0, GetNextHostInfo(h.c_str(), out, nullptr));
  EXPECT_STREQ("127.0.0.2", out);

  PlatClockAdvanceMs(299000);
  ASSERT_EQ(0, GetHostInfo(h.c_str(), nullptr, out, nullptr));
  EXPECT_STREQ("127.0.0.2", out);  // the address last moved to, from the cache
  EXPECT_EQ(1, dns.Calls(h));

  // Together with the 299000 ms above this makes exactly 300000 ms, so an entry is already stale
  // at the limit, not only past it.
  PlatClockAdvanceMs(1000);
  ASSERT_EQ(0, GetHostInfo(h.c_str(), nullptr, out, nullptr));
  EXPECT_STREQ("127.0.0.1", out);  // resolved again, index back at 0
  EXPECT_EQ(2, dns.Calls(h));
}

TEST_F(HostInfoTest, KeepsTheFirstTenAddresses) {
  std::string h = Name("many");
  dns.Set(h, Addresses(12));
  char out[48];
  ASSERT_EQ(0, GetHostInfo(h.c_str(), nullptr, out, nullptr));
  for (int i = 2; i <= 10; ++i) {
    ASSERT_EQ(0, GetNextHostInfo(h.c_str(), out, nullptr));
    EXPECT_EQ("127.0.0." + std::to_string(i), std::string(out));
  }
  // The last one walked: the entry is spent and the next lookup resolves.
  EXPECT_EQ(RT_ERROR, GetNextHostInfo(h.c_str(), out, nullptr));
  ASSERT_EQ(0, GetHostInfo(h.c_str(), nullptr, out, nullptr));
  EXPECT_STREQ("127.0.0.1", out);
  EXPECT_EQ(2, dns.Calls(h));
}

TEST_F(HostInfoTest, ResolverDownServesLastGoodAddress) {
  std::string h = Name("lastgood");
  dns.Set(h, Addresses(3));
  char out[48];
  ASSERT_EQ(0, GetHostInfo(h.c_str(), nullptr, out, nullptr));
  ASSERT_EQ(0, MarkHostInfo(h.c_str(), "127.0.0.3", 1));
  dns.Fail(h);
  PlatClockAdvanceMs(300000);
  ASSERT_EQ(0, GetHostInfo(h.c_str(), nullptr, out, nullptr));
  EXPECT_STREQ("127.0.0.3", out);
  // A one-address list now: there is no next one.
  EXPECT_EQ(RT_ERROR, GetNextHostInfo(h.c_str(), out, nullptr));

  // Marked as failed, it is no longer served.
  ASSERT_EQ(0, MarkHostInfo(h.c_str(), "127.0.0.3", 0));
  // The resolver still fails and the last good address is gone, so nothing is left to answer with.
  EXPECT_EQ(RT_ERROR, GetHostInfo(h.c_str(), nullptr, out, nullptr));
}

TEST_F(HostInfoTest, FailuresAndBadArguments) {
  std::string h = Name("unknown");
  char out[48];
  EXPECT_EQ(RT_ERROR, GetHostInfo(h.c_str(), nullptr, out, nullptr));
  // A failed lookup of a new host creates no entry.
  EXPECT_EQ(RT_ERROR, MarkHostInfo(h.c_str(), "127.0.0.1", 1));
  EXPECT_EQ(RT_ERROR, MarkHostInfo("", "127.0.0.1", 1));
  EXPECT_EQ(RT_ERROR, MarkHostInfo(h.c_str(), "", 1));
  EXPECT_EQ(RT_ERROR, GetHostInfo(nullptr, nullptr, out, nullptr));
  EXPECT_EQ(RT_ERROR, GetHostInfoAsync(nullptr, nullptr, out, nullptr));
  EXPECT_EQ(RT_ERROR, GetNextHostInfo(h.c_str(), nullptr, nullptr));
  std::string tooLong(128, 'n');
  // With an answer registered, the error can only come from the 128-character name itself; the
  // zero call count shows it is refused before the resolver is asked.
  dns.Set(tooLong, Addresses(1));
  EXPECT_EQ(RT_ERROR, GetHostInfo(tooLong.c_str(), nullptr, out, nullptr));
  EXPECT_EQ(0, dns.Calls(tooLong));
  // An empty answer is a failure too.
  std::string empty = Name("empty");
  dns.Set(empty, {});
  EXPECT_EQ(RT_ERROR, GetHostInfo(empty.c_str(), nullptr, out, nullptr));
}

TEST_F(HostInfoTest, AsyncRunsOneBackgroundResolution) {
  std::string h = Name("async");
  dns.Set(h, {"127.0.0.2"});
  dns.CloseGate();
  char out[48] = "";
  EXPECT_EQ(RT_PENDING, GetHostInfoAsync(h.c_str(), nullptr, out, nullptr));
  // The resolution runs on another thread, so the test waits until it is held at the gate. Without
  // this the call count below could still be 0.
  ASSERT_TRUE(dns.WaitHeld(1, 2000));
  EXPECT_EQ(RT_PENDING, GetHostInfoAsync(h.c_str(), nullptr, out, nullptr));
  EXPECT_EQ(1, dns.Calls(h));  // no second thread while one runs
  dns.OpenGate();
  ASSERT_EQ(0, AsyncUntilDone(h, out));
  EXPECT_STREQ("127.0.0.2", out);
  EXPECT_EQ(1, dns.Calls(h));

  // Stale: the next async call starts a new resolution.
  PlatClockAdvanceMs(300000);
  EXPECT_EQ(RT_PENDING, GetHostInfoAsync(h.c_str(), nullptr, out, nullptr));
  ASSERT_EQ(0, AsyncUntilDone(h, out));
  EXPECT_EQ(2, dns.Calls(h));
}

TEST_F(HostInfoTest, AsyncFailureIsReportedOnce) {
  std::string h = Name("asyncfail");
  char out[48];
  // No answer was registered for this name, so the background resolution fails, and the loop
  // returns the first result that is not RT_PENDING.
  EXPECT_EQ(RT_ERROR, AsyncUntilDone(h, out));
  EXPECT_EQ(1, dns.Calls(h));
  // Reported: the next call starts over with a new thread.
  dns.Set(h, {"127.0.0.3"});
  EXPECT_EQ(RT_PENDING, GetHostInfoAsync(h.c_str(), nullptr, out, nullptr));
  ASSERT_EQ(0, AsyncUntilDone(h, out));
  EXPECT_STREQ("127.0.0.3", out);
  EXPECT_EQ(2, dns.Calls(h));
}

TEST_F(HostInfoTest, ConcurrentLookupsAgree) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 4; ++i) {
    hosts.push_back(Name(("c" + std::to_string(i)).c_str()));
    dns.Set(hosts.back(), Addresses(3));
  }
  std::vector<std::thread> threads;
  // Each thread writes only its own slot and the slots are read after the joins, so the counters
  // need no lock.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      char out[48] = "";
      for (int i = 0; i < 200; ++i) {
        // Threads start at shifted hosts: at the same i, threads 0 and 4 share a host while
        // threads 0 to 3 use four different ones.
        const std::string& h = hosts[static_cast<size_t>(i + t) % hosts.size()];
        int r = (i % 3 == 0) ? GetHostInfoAsync(h.c_str(), nullptr, out, nullptr)
                             : GetHostInfo(h.c_str(), nullptr, out, nullptr);
        // RT_PENDING is a normal answer of the asynchronous call, so only RT_ERROR counts as a
        // failure.
        if (r == RT_ERROR) failures[static_cast<size_t>(t)]++;
        if (r == 0 && i % 7 == 0) MarkHostInfo(h.c_str(), out, 1);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(0, f);
  char out[48];
  for (const std::string& h : hosts) EXPECT_EQ(0, AsyncUntilDone(h, out));
}

}  // namespace
