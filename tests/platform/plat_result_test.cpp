/*
 * Checks that PlatResultName turns each listed result code into the spelling of its own constant,
 * and that the two values without a constant, -6 and 1, give PLAT_RESULT_UNKNOWN.
 */
#include <gtest/gtest.h>

#include "platform/plat_result.h"

namespace {

TEST(PlatResultName, NamesEveryCodeForLogLines) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {
      {PLAT_OK, "PLAT_OK"},
      {PLAT_ERR_FAILED, "PLAT_ERR_FAILED"},
      {PLAT_ERR_NOT_FOUND, "PLAT_ERR_NOT_FOUND"},
      {PLAT_ERR_NO_ROOM, "PLAT_ERR_NO_ROOM"},
      {PLAT_ERR_AGAIN, "PLAT_ERR_AGAIN"},
      {PLAT_ERR_EXISTS, "PLAT_ERR_EXISTS"},
      {-6, "PLAT_RESULT_UNKNOWN"},
      {1, "PLAT_RESULT_UNKNOWN"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.name, PlatResultName(c.code)) << c.code;
}

}  // namespace
