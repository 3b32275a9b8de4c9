/*
 * Checks how a registry path is rewritten for the 32-bit view: only paths under the machine hive's
 * SOFTWARE key gain a WOW6432Node part, and other hives and keys pass through.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_registry.h"

#include "platform/plat_result.h"

namespace {

TEST(PlatRegistryView32, MachineSoftwareKeysMapUnderWow6432Node) {
  // The part goes in right after the first one, whose letter case is kept, and outer or forward
  // slashes are tidied. A path that already has it, in either case, is not given a second.
  struct Case {
    int hive;
    const char* in;
    const char* out;
  } cases[] = {
      {PLAT_REG_HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvex Config Tool",
       "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvex Config Tool"},
      {PLAT_REG_HKLM, "\\Software/Korvat\\", "Software\\WOW6432Node\\Korvat"},
      {PLAT_REG_HKLM, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
       "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {PLAT_REG_HKLM, "software\\wow6432node\\x", "software\\wow6432node\\x"},
      {PLAT_REG_HKLM, "SOFTWARE", "SOFTWARE\\WOW6432Node"},
      {PLAT_REG_HKLM, "SYSTEM\\CurrentControlSet", "SYSTEM\\CurrentControlSet"},
      {PLAT_REG_HKCU, "Software\\Korvat\\QZWIPC", "Software\\Korvat\\QZWIPC"},
      {PLAT_REG_HKCR, "OrvexConfig", "OrvexConfig"},
  };
  for (const auto& c : cases) {
    char out[512];
    ASSERT_EQ(PlatRegView32Path(c.hive, c.in, out, sizeof out), 0) << c.in;
    EXPECT_STREQ(out, c.out);
  }
  char small[8];
  // The result, SOFTWARE\WOW6432Node\x, has 22 characters, so 8 bytes cannot hold it.
  EXPECT_EQ(PlatRegView32Path(PLAT_REG_HKLM, "SOFTWARE\\x", small, sizeof small), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatRegView32Path(9, "SOFTWARE", small, sizeof small), PLAT_ERR_FAILED);
}

}  // namespace
