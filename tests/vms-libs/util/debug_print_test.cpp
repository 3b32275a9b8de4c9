/*
 * Checks a formatted print routine that writes to standard output and, while a log file is open,
 * to that file too. The output mode is shared by the whole process, so each test starts with
 * DebugPrintInit to return to the plain mode, and the tests that change it call Init again before
 * they end.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/debug_print.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

namespace {

using kit::ReadFile;

TEST(DebugPrint, ModeZeroWritesToStandardOutputOnly) {
  ASSERT_EQ(DebugPrintInit(), 0);
  EXPECT_EQ(DebugPrintGetMode(), DEBUG_PRINT_NONE);
  testing::internal::CaptureStdout();
  int32_t n = DebugPrint(0, 3, __FILE__, __LINE__, __func__, 0, "value %d %s\n", 7, "ok");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "value 7 ok\n");
  // The result counts the characters written, including the newline: "value 7 ok\n" is 11.
  EXPECT_EQ(n, 11);
}

TEST(DebugPrint, FileModeEchoesToTheFile) {
  kit::TempDir tmp("orvex-debug-print-");
  std::string file = tmp.Path() + "/debug.log";
  const char* path = file.c_str();
  ASSERT_EQ(DebugPrintInit(), 0);
  ASSERT_NE(DebugPrintOpenFile(path), nullptr);
  EXPECT_EQ(DebugPrintGetMode(), DEBUG_PRINT_FILE);
  testing::internal::CaptureStdout();
  DebugPrint(0, 3, __FILE__, __LINE__, __func__, 0, "line %d\n", 1);
  DebugPrint(0, 3, __FILE__, __LINE__, __func__, 0, "line %d\n", 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "line 1\nline 2\n");
  EXPECT_EQ(DebugPrintClose(), 0);
  // Read only after the close, when buffered output is sure to be in the file.
  EXPECT_EQ(ReadFile(path), "line 1\nline 2\n");
  // After the close, only standard output is written.
  testing::internal::CaptureStdout();
  DebugPrint(0, 3, __FILE__, __LINE__, __func__, 0, "after\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "after\n");
  EXPECT_EQ(ReadFile(path), "line 1\nline 2\n");
  // The directory does not exist, so the file cannot be created and the open returns null.
  EXPECT_EQ(DebugPrintOpenFile("/nonexistent-dir/x.log"), nullptr);
  ASSERT_EQ(0, DebugPrintInit());
}

TEST(DebugPrint, ConsoleModeBindsStandardOutput) {
  ASSERT_EQ(0, DebugPrintInit());
  EXPECT_EQ(DebugPrintOpenConsole(), 0);
  EXPECT_EQ(DebugPrintGetMode(), DEBUG_PRINT_CONSOLE);
  EXPECT_EQ(AttachStdoutToConsole(), 0);
  DebugPrintSetOption(5);
  ASSERT_EQ(0, DebugPrintInit());
  EXPECT_EQ(DebugPrintGetMode(), DEBUG_PRINT_NONE);
}

}  // namespace
