// The GoogleTest side of an X server of the test's own: a fixture whose
// suite shares one server (Xvfb's start costs a good part of a second), and
// the skips of a test that runs the browser host under it.
#pragma once
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/kit/x_server.h"

namespace kit {

// One X server for the whole suite; a derived fixture that needs more in
// SetUpTestSuite calls these from its own.
class XSuiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = new XServer(); }
  static void TearDownTestSuite() {
    delete x_;
    x_ = nullptr;
  }
  inline static XServer* x_ = nullptr;
};

}  // namespace kit

#if defined(__SANITIZE_THREAD__)
#define KIT_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIT_UNDER_TSAN 1
#endif
#endif
#ifndef KIT_UNDER_TSAN
#define KIT_UNDER_TSAN 0
#endif

// Skips a test when the suite has no X server. For a fixture's SetUp.
#define KIT_REQUIRE_X(display)                                                          \
  do {                                                                                  \
    if ((display).empty())                                                              \
      GTEST_SKIP() << "Xvfb is not installed or did not start: no X server to test under"; \
  } while (0)

// Skips a test without an X server, or in the ThreadSanitizer tree (the
// browser host is not built with it there); fails it when the host program
// at hostPath is not built. For a fixture's SetUp.
#define KIT_REQUIRE_X_AND_HOST(display, hostPath)                                                        \
  do {                                                                                                    \
    if (KIT_UNDER_TSAN)                                                                                   \
      GTEST_SKIP() << "the host is not built with ThreadSanitizer; the AddressSanitizer tree runs these"; \
    KIT_REQUIRE_X(display);                                                                               \
    const std::string kitHost_ = (hostPath);                                                              \
    ASSERT_EQ(access(kitHost_.c_str(), X_OK), 0) << kitHost_ << ": build the target webframehost";       \
  } while (0)
