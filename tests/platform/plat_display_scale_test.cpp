#include "platform/plat_display_scale.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

TEST(PlatDisplayScaleTest, ScaleFromScreenSize) {
  struct Case {
    int pixels, millimetres;
    double scale;
  } cases[] = {
      {1920, 508, 1.0},   // 96 dpi
      {2880, 508, 1.5},   // 144 dpi
      {2400, 508, 1.25},  // 120 dpi
      {3840, 508, 2.0},
      {1920, 500, 1.0},   // 97.5 dpi rounds to the 1.0 step
      {100, 1000, 0.25},  // far below one: the smallest step
      {0, 508, 1.0},      // no size: no resolution
      {1920, 0, 1.0},
      {-5, 10, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(PlatDisplayScaleFromSize(c.pixels, c.millimetres), c.scale)
        << c.pixels << " px over " << c.millimetres << " mm";
  }
}

class ScopedDisplay {
 public:
  explicit ScopedDisplay(const char* value) {
    const char* old = getenv("DISPLAY");
    had = old != nullptr;
    if (had) saved = old;
    if (value) setenv("DISPLAY", value, 1);
    else unsetenv("DISPLAY");
  }
  ~ScopedDisplay() {
    if (had) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
  }

 private:
  bool had = false;
  std::string saved;
};

TEST(PlatDisplayScaleTest, NoDisplayGivesOne) {
  {
    ScopedDisplay none(nullptr);
    EXPECT_DOUBLE_EQ(PlatDisplayScale(), 1.0);
  }
  {
    ScopedDisplay empty("");
    EXPECT_DOUBLE_EQ(PlatDisplayScale(), 1.0);
  }
  {
    // A display no server answers on.
    ScopedDisplay absent(":4093");
    EXPECT_DOUBLE_EQ(PlatDisplayScale(), 1.0);
  }
}

// A real X server at 144 dpi: the scale is 1.5.
TEST(PlatDisplayScaleTest, ScaleOfRealServer) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24", "-dpi", "144",
          "-nolisten", "tcp", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  // The server writes its display number once it accepts clients.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    GTEST_SKIP() << "Xvfb did not start";
  }
  {
    ScopedDisplay display((":" + number).c_str());
    EXPECT_DOUBLE_EQ(PlatDisplayScale(), 1.5);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace
