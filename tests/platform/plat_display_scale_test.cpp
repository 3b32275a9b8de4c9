#include <gtest/gtest.h>

#include "platform/plat_display_scale.h"

#include <stdlib.h>

#include <string>

#include "tests/kit/x_server.h"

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
  kit::XServer x("1440x900x24", 144);
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb, or it did not start";
  ScopedDisplay display(x.Display().c_str());
  EXPECT_DOUBLE_EQ(PlatDisplayScale(), 1.5);
}

}  // namespace
