/*
 * Checks the text that UtilResultName gives for a result code: codes sharing one number get a
 * single joint name, and numbers outside the set, such as -7 or 258, get UTIL_RESULT_UNKNOWN.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/util_result.h"

namespace {

TEST(UtilResultName, NamesEveryCodeWithAllItsMeanings) {
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {
      {UTIL_OK, "UTIL_OK"},
      {UTIL_ERR_FAILED, "UTIL_ERR_FAILED"},
      {UTIL_ERR_CLOSED, "UTIL_ERR_TIMEOUT/FULL/CLOSED/END_OF_FILE"},
      {UTIL_ERR_NO_FIT, "UTIL_ERR_EMPTY/NO_FIT"},
      {UTIL_ERR_QUEUE_FULL, "UTIL_ERR_QUEUE_FULL"},
      {UTIL_ERR_NO_ENTRY, "UTIL_ERR_NO_ENTRY"},
      {UTIL_ERR_BAD_COUNT, "UTIL_ERR_BAD_COUNT"},
      {-7, "UTIL_RESULT_UNKNOWN"},
      {258, "UTIL_RESULT_UNKNOWN"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.name, UtilResultName(c.code)) << c.code;
}

}  // namespace
