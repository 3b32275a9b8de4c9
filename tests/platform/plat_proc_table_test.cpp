/*
 * Checks what the process table tells about a child and which process listens on a port. A child
 * is followed from its start through its end to its reaping, as its entry changes at each stage.
 * The port test opens real loopback sockets in the test program itself and asks about them before
 * and after they are closed.
 */
#include <gtest/gtest.h>

#include "platform/plat_proc_table.h"

#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/plat_process.h"
#include "tests/kit/eventually.h"

namespace {

TEST(PlatProcTable, ShowsPathParentAndOwnerOfOurChild) {
  const char* args[] = {"30"};
  int pid = 0;
  ASSERT_EQ(PlatProcessSpawn("/bin/sleep", args, 1, &pid), 0);
  char sleepPath[PATH_MAX];
  // The table gives the resolved path, and /bin/sleep may be a link on some systems, so the
  // expected path is resolved too.
  ASSERT_NE(realpath("/bin/sleep", sleepPath), nullptr);
  PlatProcEntry e;
  ASSERT_TRUE(kit::Eventually([&] { return PlatProcTableRead(pid, &e) == 0 && e.exe == sleepPath; }));
  EXPECT_EQ(e.ppid, (int)getpid());
  EXPECT_EQ(e.uid, (unsigned)geteuid());
  EXPECT_EQ(PlatProcExeName(e.exe), "sleep");
  std::vector<PlatProcEntry> table;
  ASSERT_EQ(PlatProcTableSnapshot(&table), 0);
  bool self = false, child = false;
  for (const auto& t : table) {
    if (t.pid == (int)getpid()) self = true;
    if (t.pid == pid) child = true;
  }
  EXPECT_TRUE(self);
  EXPECT_TRUE(child);
  // Ended but not reaped: listed without an executable, so it never matches.
  PlatProcessKill(pid);
  // A signal takes effect a little later, hence the wait. Reading the entry still succeeds, as the
  // child stays listed until it is reaped below.
  ASSERT_TRUE(kit::Eventually([&] { return PlatProcTableRead(pid, &e) == 0 && e.state == 'Z'; }));
  EXPECT_TRUE(e.exe.empty());
  int code, crashed;
  ASSERT_EQ(PlatProcessWait(pid, 5000, &code, &crashed), 1);
  // Once reaped, the pid is unknown and gives -2; pid 0 is a bad argument and gives -1.
  EXPECT_EQ(PlatProcTableRead(pid, &e), -2);
  EXPECT_EQ(PlatProcTableRead(0, &e), -1);
  EXPECT_EQ(PlatProcExeName("plain"), "plain");
}

// A socket of this process that listens on a loopback port (IPv4 and
// IPv6) is found by its port; a port nobody here listens on, a socket that
// only connects and a bad argument are not.
TEST(PlatProcTable, FindsTheProcessListeningOnAPort) {
  struct Case {
    int family;
    bool listen;
  } cases[] = {{AF_INET, true}, {AF_INET6, true}, {AF_INET, false}};
  // The third case binds a port without listening on it, which must not count.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.family) + (c.listen ? " listening" : " bound only"));
    const int fd = socket(c.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    int port = 0;
    if (c.family == AF_INET) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t n = sizeof a;
      // The port is still 0 here, so the system picks a free one; getsockname then tells which, in
      // network byte order.
      ASSERT_EQ(bind(fd, (sockaddr*)&a, sizeof a), 0);
      ASSERT_EQ(getsockname(fd, (sockaddr*)&a, &n), 0);
      port = ntohs(a.sin_port);
    } else {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      socklen_t n = sizeof a;
      if (bind(fd, (sockaddr*)&a, sizeof a) != 0) {
        close(fd);
        // A machine without IPv6 skips this case instead of failing it.
        continue;  // no IPv6 loopback here
      }
      ASSERT_EQ(getsockname(fd, (sockaddr*)&a, &n), 0);
      port = ntohs(a.sin6_port);
    }
    if (c.listen) {
      ASSERT_EQ(listen(fd, 1), 0);
    }
    EXPECT_EQ(PlatProcListensOnPort(getpid(), port), c.listen ? 1 : 0);
    if (c.listen) {
      // Port 0 asks whether the process listens on any port at all.
      EXPECT_EQ(PlatProcListensOnPort(getpid(), 0), 1);  // on any port
    }
    // Another process must not be credited with our socket. The parent is asked, or pid 1 where
    // the parent has no greater pid.
    EXPECT_EQ(PlatProcListensOnPort(getppid() > 1 ? getppid() : 1, port), 0);
    close(fd);
    // The answer follows the present state: once the socket is closed, the port is no longer
    // found.
    EXPECT_EQ(PlatProcListensOnPort(getpid(), port), 0);
  }
  EXPECT_EQ(PlatProcListensOnPort(0, 80), -1);
  // 65535 is the highest port there is.
  EXPECT_EQ(PlatProcListensOnPort(getpid(), 65536), -1);
}

}  // namespace
