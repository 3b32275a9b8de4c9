/*
 * Drives the window message calls against real sockets in a private temporary folder. The fixture
 * points XDG_RUNTIME_DIR at that folder, the calls derive a socket path from it and the property
 * name, and one process plays both sides: listen, send, receive, close. The runtime variable is
 * process-wide state, so the fixture puts it back after each test.
 */
#include <gtest/gtest.h>

#include "platform/plat_window_message.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "tests/kit/temp_dir.h"

namespace {

class WindowMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    // Copied, because the text getenv returns may not survive the setenv below.
    if (old) old_ = old;
    chmod(tmp_.Path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", tmp_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (had_) setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  // A member, so the folder exists before SetUp names it and goes only after TearDown has restored
  // the variable.
  kit::TempDir tmp_{"orvex-wm-"};
  bool had_ = false;
  std::string old_;
};

TEST_F(WindowMessageTest, TheWindowWithThePropertyGetsTheMessage) {
  const char* prop = "Korvat-Orvex-WARDLINE-INSTALL-V1";
  PlatWindowMessage m = {5157, PLAT_WINDOW_MESSAGE_ACTIVATE, 0, 514};
  EXPECT_EQ(PlatWindowMessageSend(prop, &m), 0);  // no such window
  int fd = -1;
  ASSERT_EQ(PlatWindowMessageListen(prop, &fd), 0);
  int second = -1;
  EXPECT_EQ(PlatWindowMessageListen(prop, &second), -2);  // a live window holds it
  char path[256];
  ASSERT_EQ(PlatWindowMessagePath(prop, path, sizeof path), 0);
  EXPECT_EQ(std::string(path), tmp_.Path() + "/orvex-window-" + prop + ".sock");
  struct stat st;
  ASSERT_EQ(stat(path, &st), 0);
  // No group or other permission bit may be set on the socket.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(PlatWindowMessageSend(prop, &m), 1);
  PlatWindowMessage got = {};
  ASSERT_EQ(PlatWindowMessageReceive(fd, 2000, &got), 1);
  EXPECT_EQ(got.message, 5157u);
  EXPECT_EQ(got.flags, (uint32_t)PLAT_WINDOW_MESSAGE_ACTIVATE);
  EXPECT_EQ(got.wParam, 0u);
  EXPECT_EQ(got.lParam, 514);
  EXPECT_EQ(PlatWindowMessageReceive(fd, 0, &got), 0);  // nothing more
  PlatWindowMessageClose(prop, fd);
  EXPECT_EQ(PlatWindowMessageSend(prop, &m), 0);
}

TEST_F(WindowMessageTest, AStaleSocketIsReplacedAndAPublicFolderIsNotUsed) {
  const char* prop = "p w";  // names are encoded for the file
  int fd = -1;
  ASSERT_EQ(PlatWindowMessageListen(prop, &fd), 0);
  // Only the descriptor goes, so the socket file stays behind and the next Listen must tell it
  // from a live one.
  close(fd);  // the window ended without cleaning up
  ASSERT_EQ(PlatWindowMessageListen(prop, &fd), 0);
  char path[256];
  ASSERT_EQ(PlatWindowMessagePath(prop, path, sizeof path), 0);
  // The space, 0x20, becomes "_20".
  EXPECT_NE(std::string(path).find("p_20w"), std::string::npos);
  PlatWindowMessageClose(prop, fd);
  chmod(tmp_.Path().c_str(), 0777);  // open to others: the private fall-back folder
  ASSERT_EQ(PlatWindowMessagePath(prop, path, sizeof path), 0);
  EXPECT_EQ(std::string(path).rfind("/tmp/orvex-" + std::to_string(geteuid()) + "/", 0), 0u) << path;
  EXPECT_EQ(PlatWindowMessagePath("", path, sizeof path), -1);
}

}  // namespace
