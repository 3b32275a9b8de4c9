// orvex-test-label: tsan
// The checks of entered values against the device schema's rules through
// the started app context: texts and integers, module-level fields and
// fields of a group, an unknown field; the value is never logged.
#include <gtest/gtest.h>

#include <string>

#include "engine/context/ipc_result.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

namespace device_value_checks_test {

class DeviceValueChecks : public taskkit::StartedEngine {};

TEST_F(DeviceValueChecks, EachValueIsCheckedByItsFieldsRule) {
  kit::LogCapture capture("orvex-checks-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(capture.Opened());
  const std::string tooLong(65, 'p');
  struct TextCase {
    const char* value;
    const char* field;
    const char* group;
    bool valid;
  } texts[] = {
      {"Check-pass-71", "password", "null", true},
      {tooLong.c_str(), "password", "null", false},  // 64 characters at most
      {"Check-pass-71", "no_such_field", nullptr, false},
      {"Check-pass-71", "user_group", nullptr, true},  // a field of the comm itself
  };
  for (const TextCase& c : texts) {
    char message[512] = {};
    int32_t r = ctx->SanityCheck(c.value, c.field, c.group, "login", message);
    EXPECT_EQ(c.valid, r == 0) << c.field << " " << r;
  }
  struct IntCase {
    int32_t value;
    const char* field;
    const char* group;
    bool valid;
  } ints[] = {
      {2, "encrypt_type", "null", true},
      {0, "encrypt_type", "null", false},  // 1 at least
      {6000, "sec_left", "data", true},
      {6001, "sec_left", "data", false},
      {1, "no_such_field", nullptr, false},
  };
  for (const IntCase& c : ints) {
    char message[512] = {};
    int32_t r = ctx->NewIPCComm(c.value, c.field, c.group, "login", message);
    EXPECT_EQ(c.valid, r == 0) << c.field << " " << c.value << " " << r;
  }
  EXPECT_EQ(IPC_ERR, ctx->SanityCheck(nullptr, "password", "null", "login", nullptr));
  EXPECT_EQ(IPC_ERR, ctx->NewIPCComm(1, nullptr, nullptr, "login", nullptr));
  const std::string log = capture.Text();
  EXPECT_NE(std::string::npos, log.find("SanityCheck password,null,login"));
  EXPECT_EQ(std::string::npos, log.find("Check-pass-71"));
}

}  // namespace device_value_checks_test
